#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Reads and writes the keys of one section of an INI file. Holds only the file's path and
// the current section; every call goes to the file afresh. A null QString reaches the
// profile routines as a null name or value, as vbNullString did: mSetString with a null
// value deletes the key; an empty QString is an empty text.
// The program reads its numbers through mGetLong and saves with one batch of writes
// (SettingsFile); the other members complete the class (a text read, a 16-bit read and two
// list reads), each a thin call of its profile routine (settings/privateprofile_p.h).
class clsIniFile
{
public:
    // The truth values mSetString answers with.
    static constexpr int True = -1;
    static constexpr int False = 0;

    // Fills strSection with the file's section names and returns their count; with none,
    // returns 0 and leaves strSection as it was.
    qint32 mEmnumSection(QStringList &strSection) const;
    // The same for the "key=value" entries of the current section.
    qint32 mEnumSectionString(QStringList &strSectionString) const;

    QString pFileName() const { return m_fileName; }
    void setPFileName(const QString &strNewFileName) { m_fileName = strNewFileName; }

    QString pSection() const { return m_section; }
    void setPSection(const QString &strNewValue) { m_section = strNewValue; }

    // True (-1) when the value was written, False (0) when not.
    int mSetString(const QString &strKey, const QString &strValue) const;
    // The key's value, at most 255 bytes of UTF-8 cut at a whole character; the default
    // when the key is missing or its value empty.
    QString mGetString(const QString &strKey, const QString &strDefault = QString()) const;
    // Empty when the stored number does not fit into 16 bits.
    std::optional<qint16> mGetInteger(const QString &strKey, qint16 intDefault = 0) const;
    qint32 mGetLong(const QString &strKey, qint32 intDefault = 0) const;

private:
    static constexpr qint32 ValueBufferSize = 256;
    static constexpr qint32 ListBufferSize = 32767;

    // Turns a NUL-separated list into strList; the first empty item ends it.
    static qint32 mSplitList(QStringList &strList, const QString &listText);

    QString m_fileName;
    QString m_section;
};
