#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <QtGlobal>

#include <optional>
#include <vector>

// An INI file's text as lines: how it is read, and how a write changes it. No file is
// touched here. Texts are UTF-8 bytes.
//
// - A section starts at a line "[name]"; the lines before the first section belong to none.
// - An entry is a line "key=value". Lines whose first non-blank is ';' are comments; lines
//   without "=" are kept on a write but are no entry.
// - Names match regardless of ASCII and Unicode letter case; blanks (space, tab) around
//   names and values are not part of them; CR, LF and CR LF all end a line. A byte-order
//   mark before the first line is no part of it.
// - The first of two same-named sections is the one that is read and written; within it,
//   the first of two same-named keys.
// - A value enclosed in a matching pair of double or single quotes is read without them.
namespace Profile {

// The line ending of a text that has none yet: CR LF on Windows, LF elsewhere. A text that
// has one keeps its own.
#ifdef Q_OS_WIN
inline constexpr QByteArrayView NewLineEnding("\r\n");
#else
inline constexpr QByteArrayView NewLineEnding("\n");
#endif

// The blanks around names and values.
constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// text without the blanks at its end.
QByteArrayView withoutTrailingBlanks(QByteArrayView text);

// The value of section/key as read (blanks and one pair of quotes removed); nullopt when
// the section or the key is missing.
std::optional<QByteArrayView> findValue(QByteArrayView text, QByteArrayView section,
                                        QByteArrayView key);

// The lists below hold items each ended by a NUL, and stop once they reach limit bytes (a
// list of limit bytes would be cut there anyway).

// The names of the text's sections, each once, in the order of their first header; an
// empty name is left out, as it would end the list early.
QByteArray sectionNames(QByteArrayView text, qint32 limit);

// The keys of the section's entries (lines without "=" left out).
QByteArray keyNames(QByteArrayView text, QByteArrayView section, qint32 limit);

// The lines of the section: each entry as "key=value" (its value without the blanks around
// it, quotes kept), each line without "=" as it stands.
QByteArray sectionLines(QByteArrayView text, QByteArrayView section, qint32 limit);

// One write: the three texts of a WritePrivateProfileStringA call, nulls kept. A null value
// deletes the key's line, a null key the section from its header to the next one; all
// three null changes nothing.
struct KeyWrite
{
    QByteArray section;
    QByteArray key;
    QByteArray value;

    // True when the write deletes something: a key or a section.
    bool isDeletion() const { return !section.isNull() && (key.isNull() || value.isNull()); }
};

// True when the write keeps the text's lines: no section or key holding "]", "=", CR, LF
// or NUL, no key starting as a comment or a header would, no value holding CR, LF or NUL;
// a null section only with a null key and value.
bool isValid(const KeyWrite &write);

// A text while writes are applied to it. A value is stored exactly as given after the "=";
// a missing section is added at the end, a missing key after the last entry of its
// section; every other byte stays as it was, and so do the line endings. The sections the
// writes can reach are pieces of their own, copied when a write first changes them;
// everything else stays one untouched run of the text as read. A batch of writes thus
// costs one pass over the text however large it is, and leaves the bytes the same writes
// one after another would.
class Document
{
public:
    // text must outlive the document.
    Document(QByteArrayView text, const QList<KeyWrite> &writes);

    // One of the writes the document was made for; it must be valid.
    void apply(const KeyWrite &write);
    bool isChanged() const { return m_changed; }

    // The text in as few runs as it takes, to be written one after another; they point into
    // the text as read and into the document.
    QList<QByteArrayView> runs() const;

private:
    struct Piece
    {
        QByteArrayView original; // the bytes as read
        QByteArray edited; // the bytes since a write changed them
        bool isEdited = false;
        bool isSection = false;
        QByteArrayView name; // a section's name, in the text as read or in ownName
        QByteArray ownName;

        QByteArrayView bytes() const { return isEdited ? QByteArrayView(edited) : original; }
        QByteArray &edit();
    };

    std::optional<std::size_t> findSection(QByteArrayView section) const;
    void setKey(std::size_t index, QByteArrayView key, QByteArrayView value);
    void appendSection(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    QByteArrayView lineEnding();
    QByteArrayView firstLineEnding() const;
    std::optional<char> lastByte() const;
    std::optional<char> firstByteAfter(std::size_t index) const;

    std::vector<Piece> m_pieces;
    QByteArrayView m_eol;
    bool m_eolKnown = false;
    bool m_changed = false;
};

} // namespace Profile
