/*
 * Hands each request to a profile routine as UTF-8 bytes and turns the answer back into Qt types.
 * Texts and lists arrive in a zero-filled buffer of fixed size; both list reads finish in
 * mSplitList, and mGetInteger narrows what mGetLong returns.
 */
#include "settings/clsinifile.h"

#include "settings/privateprofile_p.h"

#include <QByteArray>

namespace {

// Drops a character that a cut at the end of bytes left incomplete.
QByteArrayView wholeCharacters(QByteArrayView bytes)
{
    // Steps back over continuation bytes (10xxxxxx) to the last lead byte, whose value tells the
    // character's length. With 255 bytes ending in a lone 0xC3, lead is 254 and 254 + 2 exceeds
    // 255, so 254 bytes remain.
    qsizetype lead = bytes.size();
    for (int back = 0; back < 4 && lead > 0; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[--lead]);
        if ((byte & 0xC0) != 0x80) {
            const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return lead + length > bytes.size() ? bytes.first(lead) : bytes;
        }
    }
    return bytes;
}

} // namespace

qint32 clsIniFile::mEmnumSection(QStringList &strSection) const
{
    QByteArray buffer(ListBufferSize, '\0');
    Profile::GetPrivateProfileSectionNamesA(buffer.data(), ListBufferSize, m_fileName.toUtf8());
    // The whole buffer is decoded, NULs included; the zeros left behind the last entry supply the
    // empty item that ends the list.
    return mSplitList(strSection, QString::fromUtf8(QByteArrayView(buffer)));
}

qint32 clsIniFile::mEnumSectionString(QStringList &strSectionString) const
{
    QByteArray buffer(ListBufferSize, '\0');
    Profile::GetPrivateProfileSectionA(m_section.toUtf8(), buffer.data(), ListBufferSize,
                                       m_fileName.toUtf8());
    return mSplitList(strSectionString, QString::fromUtf8(QByteArrayView(buffer)));
}

int clsIniFile::mSetString(const QString &strKey, const QString &strValue) const
{
    const qint32 written = Profile::WritePrivateProfileStringA(
        m_section.toUtf8(), strKey.toUtf8(), strValue.toUtf8(), m_fileName.toUtf8());
    return written != 0 ? True : False;
}

QString clsIniFile::mGetString(const QString &strKey, const QString &strDefault) const
{
    QByteArray buffer(ValueBufferSize, '\0');
    const qint32 count = Profile::GetPrivateProfileStringA(m_section.toUtf8(), strKey.toUtf8(),
                                                           strDefault.toUtf8(), buffer.data(),
                                                           ValueBufferSize, m_fileName.toUtf8());
    QByteArrayView bytes = QByteArrayView(buffer).first(count);
    // Only a full buffer, 255 bytes and the closing NUL, can have been cut inside a character.
    if (count == ValueBufferSize - 1)
        bytes = wholeCharacters(bytes);
    const QString text = QString::fromUtf8(bytes);
    return text.isEmpty() ? strDefault : text;
}

std::optional<qint16> clsIniFile::mGetInteger(const QString &strKey, qint16 intDefault) const
{
    const qint32 number = mGetLong(strKey, intDefault);
    // Checked before the cast, which would turn 40000 into -25536.
    if (number < -32768 || number > 32767)
        return std::nullopt;
    return static_cast<qint16>(number);
}

qint32 clsIniFile::mGetLong(const QString &strKey, qint32 intDefault) const
{
    return Profile::GetPrivateProfileIntA(m_section.toUtf8(), strKey.toUtf8(), intDefault,
                                          m_fileName.toUtf8());
}

qint32 clsIniFile::mSplitList(QStringList &strList, const QString &listText)
{
    // Collected first: an empty list leaves the caller's array untouched.
    QStringList items;
    qsizetype rest = 0;
    for (;;) {
        const qsizetype nul = listText.indexOf(QChar(u'\0'), rest);
        // Catches both an empty item (nul equals rest) and no further NUL (-1). "a\0bc\0\0" yields
        // "a" and "bc", then stops with nul and rest both 5.
        if (nul <= rest)
            break;
        items.append(listText.sliced(rest, nul - rest));
        rest = nul + 1;
    }
    if (!items.isEmpty())
        strList = items;
    return static_cast<qint32>(items.size());
}
