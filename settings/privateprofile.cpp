#include "settings/privateprofile_p.h"

#include "settings/profilefile_p.h"
#include "settings/profilelines_p.h"

#include <QByteArray>

#include <cstring>

namespace Profile {

namespace {

// The file's text; empty when it is missing or cannot be read.
QByteArray readFile(QByteArrayView fileName)
{
    return readText(fileName).value_or(QByteArray());
}

qint32 copyCut(QByteArrayView text, char *buffer, qint32 size)
{
    if (!buffer || size <= 0)
        return 0;
    const qint32 count = static_cast<qint32>(qMin<qsizetype>(text.size(), size - 1));
    if (count > 0)
        std::memcpy(buffer, text.data(), static_cast<size_t>(count));
    buffer[count] = '\0';
    return count;
}

enum class FullList { Fits, CountsAsCut };

// items: each ended by its NUL; the final NUL is added here.
qint32 copyList(const QByteArray &items, char *buffer, qint32 size, FullList full = FullList::Fits)
{
    if (!buffer || size <= 0)
        return 0;
    if (items.isEmpty()) {
        // Two NULs even so: readers look for the empty item that ends the list.
        buffer[0] = '\0';
        if (size >= 2)
            buffer[1] = '\0';
        return 0;
    }
    if (items.size() + 1 <= size) {
        std::memcpy(buffer, items.constData(), static_cast<size_t>(items.size()));
        buffer[items.size()] = '\0';
        // The section-name list counts a buffer it fills exactly as too small.
        if (full == FullList::CountsAsCut && items.size() + 1 == size)
            return size - 2;
        return static_cast<qint32>(items.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, items.constData(), static_cast<size_t>(size - 2));
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

// Windows reads the digits modulo 2^32 and applies the sign after: "4294967297" is 1 and
// "2147483648" the lowest number, so a file written there reads the same here.
qint32 parseDecimal(QByteArrayView text)
{
    qsizetype i = 0;
    // Blanks inside quotes are still there.
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    quint32 number = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        number = number * 10u + static_cast<quint32>(text[i] - '0');
    if (negative)
        number = 0u - number;
    return static_cast<qint32>(number);
}

} // namespace

qint32 GetPrivateProfileStringA(QByteArrayView section, QByteArrayView key,
                                QByteArrayView defaultValue, char *buffer, qint32 size,
                                QByteArrayView fileName)
{
    const QByteArray data = readFile(fileName);
    if (section.isNull())
        return copyList(sectionNames(data, size), buffer, size, FullList::CountsAsCut);
    if (key.isNull())
        return copyList(keyNames(data, section, size), buffer, size);
    const std::optional<QByteArrayView> value = findValue(data, section, key);
    return copyCut(value ? *value : withoutTrailingBlanks(defaultValue), buffer, size);
}

qint32 GetPrivateProfileIntA(QByteArrayView section, QByteArrayView key, qint32 defaultValue,
                             QByteArrayView fileName)
{
    const QByteArray data = readFile(fileName);
    const std::optional<QByteArrayView> value = findValue(data, section, key);
    if (!value || value->isEmpty())
        return defaultValue;
    return parseDecimal(*value);
}

qint32 WritePrivateProfileStringA(QByteArrayView section, QByteArrayView key, QByteArrayView value,
                                  QByteArrayView fileName)
{
    // All three null flush the Win32 routine's cache; here nothing is cached.
    if (section.isNull() && key.isNull() && value.isNull())
        return 1;
    const bool written
        = writeStrings({{section.toByteArray(), key.toByteArray(), value.toByteArray()}}, fileName);
    return written ? 1 : 0;
}

qint32 GetPrivateProfileSectionA(QByteArrayView section, char *buffer, qint32 size,
                                 QByteArrayView fileName)
{
    return copyList(sectionLines(readFile(fileName), section, size), buffer, size);
}

qint32 GetPrivateProfileSectionNamesA(char *buffer, qint32 size, QByteArrayView fileName)
{
    const std::optional<QByteArray> data = readText(fileName);
    // Windows gives a missing file's empty list as a single NUL.
    if (!data) {
        if (buffer && size > 0)
            buffer[0] = '\0';
        return 0;
    }
    return copyList(sectionNames(*data, size), buffer, size, FullList::CountsAsCut);
}

} // namespace Profile
