#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <QtGlobal>

// The private-profile file routines that INI access has always been written against,
// built on Qt. Texts are UTF-8 bytes, counts are bytes. Every call reads the file afresh;
// nothing is cached and no file stays open.
//
// How a file is read:
// - A section starts at a line "[name]"; the lines before the first section belong to none.
// - An entry is a line "key=value". Lines whose first non-blank is ';' are comments; lines
//   without "=" are kept on a write but are no entry.
// - Names match regardless of ASCII and Unicode letter case; blanks (space, tab) around
//   names and values are not part of them; CR, LF and CR LF all end a line.
// - The first of two same-named sections is the one that is read and written; within it,
//   the first of two same-named keys.
// - A value enclosed in a matching pair of double or single quotes is read without them.
// - Only a regular file is read (a symbolic link is followed to one); anything else reads
//   as a missing file, and a FIFO is never waited on.
//
// A null section or key (a null QByteArrayView, not an empty one) asks for a list, as the
// classic routines do: see each routine.
namespace Profile {

// Copies the value of section/key, or defaultValue without its trailing blanks when the
// file, the section or the key is missing, into buffer (at most size - 1 bytes, then a
// NUL). Returns the bytes copied without the NUL.
// A null section lists the file's section names instead, a null key the keys of the
// section (lines without "=" left out), as GetPrivateProfileSectionNamesA does.
qint32 GetPrivateProfileStringA(QByteArrayView section, QByteArrayView key,
                                QByteArrayView defaultValue, char *buffer, qint32 size,
                                QByteArrayView fileName);

// The value read as a decimal number: optional blanks (also those left inside quotes), an
// optional sign and the leading digits ("12abc" is 12; text without digits is 0). A
// missing key or an empty value gives defaultValue. A number beyond 32 bits saturates.
qint32 GetPrivateProfileIntA(QByteArrayView section, QByteArrayView key, qint32 defaultValue,
                             QByteArrayView fileName);

// Sets section/key to value, stored exactly as given after the "=". Creates the file, the
// section (at the end of the file) and the key (after the last entry of its section) as
// needed; every other byte of the file stays as it was, and so do its line endings (a new
// file gets the platform's). A null value deletes the key's line, a null key the section
// from its header to the next one; all three null is a no-op that succeeds.
// The file is replaced atomically, so a failed or interrupted write leaves the old file;
// the new one keeps the old one's owner (when running as root), group and mode. In a
// folder that cannot be written (or whose owner may not write it) a writable file is
// rewritten in place instead, as the classic routine writes the file itself. A symbolic
// link is written through to the file it names, which is created if missing.
// Returns non-zero on success. Refused: a section or key holding "]", "=", CR, LF or NUL,
// or a value holding CR, LF or NUL (they would break the file's lines); a file that is no
// regular file; a file whose owner may not write it, even for root, as the classic routine
// fails on a read-only file; a new file in a folder that cannot be written.
qint32 WritePrivateProfileStringA(QByteArrayView section, QByteArrayView key, QByteArrayView value,
                                  QByteArrayView fileName);

// Fills buffer with the entries of the section, each "key=value" (or a line without "=",
// as it stands) and NUL-ended, and one more NUL after the last; an empty list is two NULs.
// A list that does not fit is cut and still ends with two NULs; the result is then
// size - 2, else the bytes without the final NUL.
qint32 GetPrivateProfileSectionA(QByteArrayView section, char *buffer, qint32 size,
                                 QByteArrayView fileName);

// The same for the names of the file's sections, each once; a list that just fits also
// gives size - 2.
qint32 GetPrivateProfileSectionNamesA(char *buffer, qint32 size, QByteArrayView fileName);

// One write of a batch: the three texts of a WritePrivateProfileStringA call, nulls kept.
struct KeyWrite
{
    QByteArray section;
    QByteArray key;
    QByteArray value;
};

// Applies the writes in order to a file's text, giving the very bytes that the same
// WritePrivateProfileStringA calls one after another would leave. When one of them would
// be refused, returns false and leaves text as it was.
// The program saves through writeStrings alone; this is the same batch without a file, so
// that a batch can be held against the single writes where a file for every try would cost
// too much (the profile fuzz target makes thousands a second).
bool applyWrites(QByteArray &text, const QList<KeyWrite> &writes);

// How a file can be written under the rules of WritePrivateProfileStringA.
enum class WriteMode {
    Refused, // no regular file, a read-only one, or neither it nor its folder writable
    Replace, // a new file takes its place in one step (rename), the folder being writable
    InPlace, // the folder cannot be written but the file can: rewritten whole in place
};

// The file a write goes to: a symbolic link is followed, byte for byte, to the name it
// holds (which may not exist yet).
QByteArray writeTarget(QByteArrayView fileName);

// How the file at fileName (a link followed) would be written now.
WriteMode writeMode(QByteArrayView fileName);

// The writes applied to the file with one read and one write, under the rules of
// WritePrivateProfileStringA. Where the folder can be written, the new text goes into a
// temporary file beside the old one (named as leftoverTemporary() recognises), is flushed
// to disk and renamed over it, so a failed or killed write leaves the old file whole.
// Where only the file can be written, it is rewritten in place and flushed to disk; owner,
// group and mode are kept either way. False when one write would be refused or the file
// cannot be written; nothing is written then.
bool writeStrings(const QList<KeyWrite> &writes, QByteArrayView fileName);

// A fresh name beside fileName for a temporary file of this program's:
// "<name>.dapplewick-save.<16 hexadecimal digits>", random, a name no person would pick.
QByteArray temporaryName(QByteArrayView fileName);

// Removes the temporary files beside fileName that writes of this program's left behind
// (killed in the middle): only names temporaryName() makes, only regular files of the
// running user, and only when no live write holds them (a write holds an flock on its
// temporary from its creation to its rename). Anything else is left alone.
void removeLeftoverTemporaries(QByteArrayView fileName);

} // namespace Profile
