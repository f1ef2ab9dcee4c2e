#include "settings/profilelines_p.h"

#include <QSet>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace Profile {

namespace {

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

// The name in a line whose text (blanks around it removed) starts with '['.
QByteArrayView sectionName(QByteArrayView text)
{
    const QByteArrayView inner = text.sliced(1);
    const qsizetype close = inner.indexOf(']');
    return trimmed(close < 0 ? inner : inner.first(close));
}

// Finds the breaks that end lines. The next CR and the next LF are remembered, so a text
// with only one kind of break is still searched in one pass.
class LineBreaks
{
public:
    explicit LineBreaks(QByteArrayView data)
        : m_data(data)
    {
    }

    // The first CR or LF at or after pos, or the text's size.
    qsizetype find(qsizetype pos)
    {
        if (m_lf < pos)
            m_lf = search('\n', pos);
        if (m_cr < pos)
            m_cr = search('\r', pos);
        return qMin(m_lf, m_cr);
    }

    // The start of the line after the break at `at`.
    qsizetype after(qsizetype at) const
    {
        if (at >= m_data.size())
            return m_data.size();
        if (m_data[at] == '\r' && at + 1 < m_data.size() && m_data[at + 1] == '\n')
            return at + 2;
        return at + 1;
    }

private:
    qsizetype search(char c, qsizetype pos) const
    {
        if (pos >= m_data.size())
            return m_data.size();
        const void *hit
            = std::memchr(m_data.data() + pos, c, static_cast<size_t>(m_data.size() - pos));
        return hit ? static_cast<const char *>(hit) - m_data.data() : m_data.size();
    }

    QByteArrayView m_data;
    qsizetype m_lf = -1;
    qsizetype m_cr = -1;
};

enum class LineKind {
    Other, // blank or a comment
    Section,
    Entry,
    Text, // a line without "="
};

struct Line
{
    qsizetype begin = 0; // the line's first byte
    qsizetype end = 0; // end of the text, before the line break
    qsizetype next = 0; // start of the following line
    LineKind kind = LineKind::Other;
    QByteArrayView name; // the section's name or the entry's key
    qsizetype valueBegin = 0; // entries: the byte after "="

    QByteArrayView rawValue(QByteArrayView data) const
    {
        return data.sliced(valueBegin, end - valueBegin);
    }
    QByteArrayView value(QByteArrayView data) const { return unquoted(trimmed(rawValue(data))); }
    QByteArrayView text(QByteArrayView data) const
    {
        return trimmed(data.sliced(begin, end - begin));
    }
};

constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF");

class LineReader
{
public:
    // A byte-order mark is no part of the first line's text. A piece cut from the middle of
    // a file starts at a line of its own and has none.
    explicit LineReader(QByteArrayView data, bool fileStart = true)
        : m_data(data)
        , m_breaks(data)
    {
        if (fileStart && m_data.startsWith(ByteOrderMark))
            m_pos = ByteOrderMark.size();
    }

    bool next(Line &line)
    {
        if (m_pos >= m_data.size())
            return false;
        line.begin = m_pos;
        line.end = m_breaks.find(m_pos);
        line.next = m_breaks.after(line.end);
        m_pos = line.next;

        qsizetype textBegin = line.begin;
        while (textBegin < line.end && isBlank(m_data[textBegin]))
            ++textBegin;
        const QByteArrayView text = trimmed(m_data.sliced(textBegin, line.end - textBegin));
        line.kind = LineKind::Other;
        line.name = {};
        if (text.isEmpty() || text.front() == ';')
            return true;
        if (text.front() == '[') {
            line.kind = LineKind::Section;
            line.name = sectionName(text);
            return true;
        }
        const qsizetype equals = text.indexOf('=');
        if (equals < 0) {
            line.kind = LineKind::Text;
            return true;
        }
        line.kind = LineKind::Entry;
        line.name = trimmed(text.first(equals));
        line.valueBegin = textBegin + equals + 1;
        return true;
    }

private:
    QByteArrayView m_data;
    LineBreaks m_breaks;
    qsizetype m_pos = 0;
};

// Walks the first section named `section`, calling visit(line) for its header and for
// its entries and other text lines, until visit returns false.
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
        } else if (inside && line.kind != LineKind::Other) {
            if (!visit(line))
                break;
        }
    }
    return found;
}

std::optional<Line> findEntry(QByteArrayView data, QByteArrayView section, QByteArrayView key)
{
    std::optional<Line> entry;
    walkSection(data, section, [&](const Line &line) {
        if (line.kind == LineKind::Entry && namesEqual(line.name, key)) {
            entry = line;
            return false;
        }
        return true;
    });
    return entry;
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

// What the line before an insertion still needs. A last line without its break gets one. A
// lone CR there already ended the line; where the text's lines end in CR LF or LF, an LF
// after it makes that break a CR LF.
QByteArrayView completion(std::optional<char> before, QByteArrayView eol)
{
    if (!before || *before == '\n')
        return {};
    if (*before == '\r')
        return eol == "\r" ? QByteArrayView() : QByteArrayView("\n");
    return eol;
}

// Inserted lines ending in a lone CR must not take the LF of an empty line after them as
// their own: that line would vanish.
void keepApart(QByteArray &lines, std::optional<char> after)
{
    if (lines.endsWith('\r') && after == '\n')
        lines.append('\n');
}

} // namespace

QByteArrayView withoutTrailingBlanks(QByteArrayView text)
{
    qsizetype end = text.size();
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    return text.first(end);
}

std::optional<QByteArrayView> findValue(QByteArrayView text, QByteArrayView section,
                                        QByteArrayView key)
{
    const std::optional<Line> entry = findEntry(text, trimmed(section), trimmed(key));
    if (!entry)
        return std::nullopt;
    return entry->value(text);
}

QByteArray sectionNames(QByteArrayView data, qint32 limit)
{
    QByteArray items;
    QSet<QByteArray> seen;
    LineReader reader(data);
    Line line;
    while (items.size() < limit && reader.next(line)) {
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
    return items;
}

QByteArray keyNames(QByteArrayView data, QByteArrayView section, qint32 limit)
{
    QByteArray items;
    walkSection(data, trimmed(section), [&](const Line &line) {
        if (line.kind == LineKind::Entry && !line.name.isEmpty())
            items.append(line.name).append('\0');
        return items.size() < limit;
    });
    return items;
}

QByteArray sectionLines(QByteArrayView data, QByteArrayView section, qint32 limit)
{
    QByteArray items;
    walkSection(data, trimmed(section), [&](const Line &line) {
        if (line.kind == LineKind::Entry) {
            items.append(line.name).append('=');
            items.append(trimmed(line.rawValue(data)));
            items.append('\0');
        } else if (line.kind == LineKind::Text) {
            items.append(line.text(data)).append('\0');
        }
        return items.size() < limit;
    });
    return items;
}

bool isValid(const KeyWrite &write)
{
    if (write.section.isNull())
        return write.key.isNull() && write.value.isNull();
    return writableNames(trimmed(write.section), trimmed(write.key), write.value);
}

QByteArray &Document::Piece::edit()
{
    if (!isEdited) {
        edited = original.toByteArray();
        isEdited = true;
    }
    return edited;
}

Document::Document(QByteArrayView data, const QList<KeyWrite> &writes)
{
    // The section names of the writes, same names once, each with how many same-named
    // sections the writes can reach: the first, and one more behind each deletion.
    struct Reach
    {
        QByteArrayView name;
        int sections = 1;
        int seen = 0;
    };
    std::vector<Reach> reach;
    for (const KeyWrite &write : writes) {
        if (write.section.isNull())
            continue;
        const QByteArrayView name = trimmed(write.section);
        auto it = std::find_if(reach.begin(), reach.end(),
                               [&](const Reach &r) { return namesEqual(r.name, name); });
        if (it == reach.end())
            it = reach.insert(reach.end(), Reach {name});
        if (write.key.isNull())
            ++it->sections;
    }

    // Only headers matter here: lines whose first non-blank is '['. So the search goes from
    // '[' to '[', each taken when only blanks stand between it and a line's start.
    const qsizetype textBegin = data.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
    qsizetype pieceBegin = 0;
    bool inSection = false;
    QByteArrayView name;
    const auto close = [&](qsizetype end) {
        if (end <= pieceBegin)
            return;
        Piece piece;
        piece.original = data.sliced(pieceBegin, end - pieceBegin);
        piece.isSection = inSection;
        piece.name = name;
        m_pieces.push_back(std::move(piece));
        pieceBegin = end;
    };
    qsizetype lineEnd = textBegin;
    for (qsizetype bracket = data.indexOf('[', textBegin); bracket >= 0;
         bracket = data.indexOf('[', lineEnd)) {
        qsizetype lineBegin = bracket;
        while (lineBegin > textBegin && isBlank(data[lineBegin - 1]))
            --lineBegin;
        const bool isHeader
            = lineBegin == textBegin || data[lineBegin - 1] == '\n' || data[lineBegin - 1] == '\r';
        // No other '[' on this line starts a header.
        lineEnd = bracket;
        while (lineEnd < data.size() && data[lineEnd] != '\n' && data[lineEnd] != '\r')
            ++lineEnd;
        if (!isHeader)
            continue;
        const QByteArrayView header = sectionName(trimmed(data.sliced(bracket, lineEnd - bracket)));
        bool reachable = false;
        for (Reach &r : reach) {
            if (namesEqual(r.name, header)) {
                reachable = r.seen++ < r.sections;
                break;
            }
        }
        if (reachable || inSection)
            close(lineBegin);
        inSection = reachable;
        name = header;
    }
    close(data.size());
}

void Document::apply(const KeyWrite &write)
{
    if (write.section.isNull())
        return; // all three null: there is no cache to flush
    const QByteArrayView section = trimmed(write.section);
    const QByteArrayView key = trimmed(write.key);
    const QByteArrayView value = write.value;
    const std::optional<std::size_t> index = findSection(section);
    if (!index) {
        if (!key.isNull() && !value.isNull())
            appendSection(section, key, value);
        return;
    }
    if (key.isNull()) {
        m_pieces.erase(m_pieces.begin() + static_cast<std::ptrdiff_t>(*index));
        m_eolKnown = false; // the first line break may have gone with it
        m_changed = true;
        return;
    }
    setKey(*index, key, value);
}

std::optional<std::size_t> Document::findSection(QByteArrayView section) const
{
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        if (m_pieces[i].isSection && namesEqual(m_pieces[i].name, section))
            return i;
    }
    return std::nullopt;
}

void Document::setKey(std::size_t index, QByteArrayView key, QByteArrayView value)
{
    Piece &piece = m_pieces[index];
    const QByteArrayView bytes = piece.bytes();
    LineReader reader(bytes, false);
    Line line;
    std::optional<Line> entry;
    qsizetype insertAt = 0; // after the last entry, or after the header
    while (reader.next(line)) {
        if (line.kind == LineKind::Entry && namesEqual(line.name, key)) {
            entry = line;
            break;
        }
        if (line.kind == LineKind::Section || line.kind == LineKind::Entry)
            insertAt = line.next;
    }

    if (entry) {
        if (value.isNull()) {
            piece.edit().remove(entry->begin, entry->next - entry->begin);
            m_eolKnown = false;
        } else if (entry->rawValue(bytes) != value) {
            piece.edit().replace(entry->valueBegin, entry->end - entry->valueBegin, value);
        } else {
            return;
        }
        m_changed = true;
        return;
    }
    if (value.isNull())
        return;

    const QByteArrayView eol = lineEnding();
    QByteArray lines = completion(bytes[insertAt - 1], eol).toByteArray();
    lines.append(key).append('=').append(value).append(eol);
    keepApart(lines, insertAt < bytes.size() ? bytes[insertAt] : firstByteAfter(index));
    piece.edit().insert(insertAt, lines);
    m_changed = true;
}

void Document::appendSection(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    const QByteArrayView eol = lineEnding();
    const QByteArrayView ending = completion(lastByte(), eol);
    if (!ending.isEmpty()) {
        // The break belongs to the piece whose last line it ends: a later write into that
        // section reads its lines.
        if (!m_pieces.empty() && m_pieces.back().isSection) {
            m_pieces.back().edit().append(ending);
        } else {
            Piece piece;
            piece.edited = ending.toByteArray();
            piece.isEdited = true;
            m_pieces.push_back(std::move(piece));
        }
    }
    Piece piece;
    piece.isSection = true;
    piece.isEdited = true;
    piece.ownName = section.toByteArray();
    piece.name = piece.ownName;
    piece.edited.append('[').append(section).append(']').append(eol);
    piece.edited.append(key).append('=').append(value).append(eol);
    m_pieces.push_back(std::move(piece));
    m_changed = true;
}

QByteArrayView Document::lineEnding()
{
    if (!m_eolKnown) {
        m_eol = firstLineEnding();
        m_eolKnown = true;
    }
    return m_eol;
}

// The line ending of the text's first line break; NewLineEnding for a text without one.
QByteArrayView Document::firstLineEnding() const
{
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const QByteArrayView bytes = m_pieces[i].bytes();
        const qsizetype lf = bytes.indexOf('\n');
        const qsizetype cr = bytes.first(lf < 0 ? bytes.size() : lf).indexOf('\r');
        if (cr >= 0) {
            const std::optional<char> after
                = cr + 1 < bytes.size() ? std::optional<char>(bytes[cr + 1]) : firstByteAfter(i);
            return after == '\n' ? QByteArrayView("\r\n") : QByteArrayView("\r");
        }
        if (lf >= 0)
            return "\n";
    }
    return NewLineEnding;
}

std::optional<char> Document::lastByte() const
{
    for (auto it = m_pieces.rbegin(); it != m_pieces.rend(); ++it) {
        if (!it->bytes().isEmpty())
            return it->bytes().back();
    }
    return std::nullopt;
}

std::optional<char> Document::firstByteAfter(std::size_t index) const
{
    for (std::size_t i = index + 1; i < m_pieces.size(); ++i) {
        if (!m_pieces[i].bytes().isEmpty())
            return m_pieces[i].bytes().front();
    }
    return std::nullopt;
}

QList<QByteArrayView> Document::runs() const
{
    // Untouched pieces lie next to each other in the text as read: one run.
    QList<QByteArrayView> runs;
    for (const Piece &piece : m_pieces) {
        const QByteArrayView bytes = piece.bytes();
        if (bytes.isEmpty())
            continue;
        if (!runs.isEmpty() && runs.back().data() + runs.back().size() == bytes.data())
            runs.back() = QByteArrayView(runs.back().data(), runs.back().size() + bytes.size());
        else
            runs.append(bytes);
    }
    return runs;
}

} // namespace Profile
