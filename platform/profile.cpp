#include "platform/profile.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QString>
#include <QStringDecoder>

#include <cstring>
#include <optional>

namespace Profile {

namespace {

constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QByteArrayView unquoted(QByteArrayView value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

bool isAscii(QByteArrayView text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

constexpr char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A name as compared regardless of case; empty when the bytes are no valid UTF-8, as
// such names match only byte for byte.
std::optional<QString> foldedName(QByteArrayView name)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(name);
    if (decoder.hasError())
        return std::nullopt;
    return text.toCaseFolded();
}

bool namesEqual(QByteArrayView a, QByteArrayView b)
{
    if (a.size() == b.size()) {
        bool same = true;
        for (qsizetype i = 0; same && i < a.size(); ++i)
            same = asciiLower(a[i]) == asciiLower(b[i]);
        if (same)
            return true;
    }
    // Names in other scripts are compared as text; plain ASCII needs no decoding.
    if (isAscii(a) && isAscii(b))
        return false;
    const std::optional<QString> foldedA = foldedName(a);
    const std::optional<QString> foldedB = foldedName(b);
    return foldedA && foldedB && *foldedA == *foldedB;
}

enum class LineKind { Other, Section, Entry };

struct Line
{
    qsizetype end = 0; // end of the text, before CR LF
    qsizetype next = 0; // start of the following line
    LineKind kind = LineKind::Other;
    QByteArrayView name; // the section's name or the entry's key
    qsizetype valueBegin = 0; // entries: the byte after "="

    QByteArrayView value(QByteArrayView data) const
    {
        return unquoted(trimmed(data.sliced(valueBegin, end - valueBegin)));
    }
};

class LineReader
{
public:
    explicit LineReader(QByteArrayView data)
        : m_data(data)
    {
        // A byte-order mark is no part of the first line's text.
        if (m_data.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
    }

    bool next(Line &line)
    {
        if (m_pos >= m_data.size())
            return false;
        const qsizetype begin = m_pos;
        const qsizetype newline = m_data.indexOf('\n', begin);
        line.next = newline < 0 ? m_data.size() : newline + 1;
        line.end = newline < 0 ? m_data.size() : newline;
        if (line.end > begin && m_data[line.end - 1] == '\r')
            --line.end;
        m_pos = line.next;

        qsizetype textBegin = begin;
        while (textBegin < line.end && isBlank(m_data[textBegin]))
            ++textBegin;
        const QByteArrayView text = trimmed(m_data.sliced(textBegin, line.end - textBegin));
        line.kind = LineKind::Other;
        line.name = {};
        if (text.isEmpty() || text.front() == ';')
            return true;
        if (text.front() == '[') {
            const QByteArrayView inner = text.sliced(1);
            const qsizetype close = inner.indexOf(']');
            line.kind = LineKind::Section;
            line.name = trimmed(close < 0 ? inner : inner.first(close));
            return true;
        }
        const qsizetype equals = text.indexOf('=');
        if (equals < 0)
            return true;
        line.kind = LineKind::Entry;
        line.name = trimmed(text.first(equals));
        line.valueBegin = textBegin + equals + 1;
        return true;
    }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

// Where a section and one of its keys stand in a file.
struct Location
{
    bool sectionFound = false;
    qsizetype insertAt = 0; // after the section's last entry, or after its header
    std::optional<Line> entry;
};

// Walks the first section named `section`, calling visit(line) for its header and entries
// until visit returns false.
template<typename Visit> bool walkSection(QByteArrayView data, QByteArrayView section, Visit visit)
{
    LineReader reader(data);
    Line line;
    bool inside = false;
    bool found = false;
    while (reader.next(line)) {
        if (line.kind == LineKind::Section) {
            if (inside)
                break;
            if (namesEqual(line.name, section)) {
                inside = true;
                found = true;
                if (!visit(line))
                    break;
            }
        } else if (inside && line.kind == LineKind::Entry) {
            if (!visit(line))
                break;
        }
    }
    return found;
}

Location locate(QByteArrayView data, QByteArrayView section, QByteArrayView key)
{
    Location location;
    location.sectionFound = walkSection(data, section, [&](const Line &line) {
        location.insertAt = line.next;
        if (line.kind == LineKind::Entry && !location.entry && namesEqual(line.name, key)) {
            location.entry = line;
            return false;
        }
        return true;
    });
    return location;
}

QString decodedName(QByteArrayView fileName)
{
    return QString::fromUtf8(fileName);
}

// The file's bytes; empty when it is missing or cannot be read.
QByteArray readFile(QByteArrayView fileName)
{
    QFile file(decodedName(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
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

// items: each ended by its NUL; the final NUL is added here.
qint32 copyList(const QByteArray &items, char *buffer, qint32 size)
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
        if (!items.isEmpty())
            std::memcpy(buffer, items.constData(), static_cast<size_t>(items.size()));
        buffer[items.size()] = '\0';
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

qint32 parseDecimal(QByteArrayView text)
{
    constexpr qint64 Limit = qint64(1) << 31;
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    qint64 number = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        number = qMin(number * 10 + (text[i] - '0'), Limit);
    if (negative)
        number = -number;
    return static_cast<qint32>(qBound<qint64>(-Limit, number, Limit - 1));
}

QByteArrayView lineEnding(QByteArrayView data)
{
    const qsizetype newline = data.indexOf('\n');
    if (newline < 0) {
#ifdef Q_OS_WIN
        return "\r\n";
#else
        return "\n";
#endif
    }
    return (newline > 0 && data[newline - 1] == '\r') ? QByteArrayView("\r\n")
                                                      : QByteArrayView("\n");
}

bool holdsAny(QByteArrayView text, QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (text.indexOf(c) >= 0)
            return true;
    }
    return false;
}

bool writableNames(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    static constexpr char lineBreaks[] = {'\r', '\n', '\0'};
    const QByteArrayView breaks(lineBreaks, 3);
    if (holdsAny(section, breaks) || holdsAny(key, breaks) || holdsAny(value, breaks))
        return false;
    if (section.contains(']') || key.contains('='))
        return false;
    // Such a key would read back as a comment or a section.
    return key.isEmpty() || (key.front() != ';' && key.front() != '[');
}

} // namespace

qint32 GetPrivateProfileStringA(QByteArrayView section, QByteArrayView key,
                                QByteArrayView defaultValue, char *buffer, qint32 size,
                                QByteArrayView fileName)
{
    const QByteArray data = readFile(fileName);
    const Location location = locate(data, trimmed(section), trimmed(key));
    if (!location.entry)
        return copyCut(defaultValue, buffer, size);
    return copyCut(location.entry->value(data), buffer, size);
}

qint32 GetPrivateProfileIntA(QByteArrayView section, QByteArrayView key, qint32 defaultValue,
                             QByteArrayView fileName)
{
    const QByteArray data = readFile(fileName);
    const Location location = locate(data, trimmed(section), trimmed(key));
    if (!location.entry)
        return defaultValue;
    const QByteArrayView value = location.entry->value(data);
    return value.isEmpty() ? defaultValue : parseDecimal(value);
}

qint32 WritePrivateProfileStringA(QByteArrayView section, QByteArrayView key, QByteArrayView value,
                                  QByteArrayView fileName)
{
    section = trimmed(section);
    key = trimmed(key);
    if (!writableNames(section, key, value))
        return 0;

    const QString name = decodedName(fileName);
    QByteArray data;
    QFile existing(name);
    if (existing.exists()) {
        // A file that is there but cannot be read must not be replaced by a stub.
        if (!existing.open(QIODevice::ReadOnly))
            return 0;
        data = existing.readAll();
        if (existing.error() != QFileDevice::NoError)
            return 0;
        existing.close();
    }
    const QByteArrayView eol = lineEnding(data);
    const Location location = locate(data, section, key);

    QByteArray text;
    text.reserve(data.size() + section.size() + key.size() + value.size() + 8);
    if (location.entry) {
        const Line &line = *location.entry;
        if (QByteArrayView(data).sliced(line.valueBegin, line.end - line.valueBegin) == value)
            return 1;
        text.append(QByteArrayView(data).first(line.valueBegin));
        text.append(value);
        text.append(QByteArrayView(data).sliced(line.end));
    } else {
        const qsizetype insertAt = location.sectionFound ? location.insertAt : data.size();
        text.append(QByteArrayView(data).first(insertAt));
        // A last line without its break gets one. A lone CR there already ended the line for
        // the reader, so only the LF that makes it whole is added.
        if (text.endsWith('\r'))
            text.append('\n');
        else if (!text.isEmpty() && !text.endsWith('\n'))
            text.append(eol);
        if (!location.sectionFound)
            text.append('[').append(section).append(']').append(eol);
        text.append(key).append('=').append(value).append(eol);
        text.append(QByteArrayView(data).sliced(insertAt));
    }

    QSaveFile file(name);
    // Unbuffered, so that a short write (a full disk) shows in write()'s count: through the
    // buffer it can be lost, and commit() would then put a truncated file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 0;
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return 0;
    }
    return file.commit() ? 1 : 0;
}

qint32 GetPrivateProfileSectionA(QByteArrayView section, char *buffer, qint32 size,
                                 QByteArrayView fileName)
{
    const QByteArray data = readFile(fileName);
    QByteArray items;
    walkSection(data, trimmed(section), [&](const Line &line) {
        if (line.kind == LineKind::Entry) {
            items.append(line.name).append('=');
            items.append(
                trimmed(QByteArrayView(data).sliced(line.valueBegin, line.end - line.valueBegin)));
            items.append('\0');
        }
        return items.size() < size; // the rest would be cut anyway
    });
    return copyList(items, buffer, size);
}

qint32 GetPrivateProfileSectionNamesA(char *buffer, qint32 size, QByteArrayView fileName)
{
    const QByteArray data = readFile(fileName);
    QByteArray items;
    QSet<QByteArray> seen;
    LineReader reader(data);
    Line line;
    while (items.size() < size && reader.next(line)) {
        // An empty name would end the list early.
        if (line.kind != LineKind::Section || line.name.isEmpty())
            continue;
        // Valid UTF-8 never holds 0xFF: other names cannot collide with folded ones.
        const std::optional<QString> folded = foldedName(line.name);
        const QByteArray seenAs = folded ? folded->toUtf8() : '\xFF' + line.name.toByteArray();
        if (seen.contains(seenAs))
            continue;
        seen.insert(seenAs);
        items.append(line.name).append('\0');
    }
    return copyList(items, buffer, size);
}

} // namespace Profile
