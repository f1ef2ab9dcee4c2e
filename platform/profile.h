#pragma once

#include <QByteArrayView>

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
//   names and values are not part of them; a CR before the LF ends a line, too.
// - The first of two same-named sections is the one that is read and written; within it,
//   the first of two same-named keys.
// - A value enclosed in a matching pair of double or single quotes is read without them.
namespace Profile {

// Copies the value of section/key, or defaultValue when the file, the section or the key
// is missing, into buffer (at most size - 1 bytes, then a NUL). Returns the bytes copied
// without the NUL.
qint32 GetPrivateProfileStringA(QByteArrayView section, QByteArrayView key,
                                QByteArrayView defaultValue, char *buffer, qint32 size,
                                QByteArrayView fileName);

// The value read as a decimal number: optional blanks, an optional sign and the leading
// digits ("12abc" is 12; text without digits is 0). A missing key or an empty value gives
// defaultValue. A number beyond 32 bits saturates.
qint32 GetPrivateProfileIntA(QByteArrayView section, QByteArrayView key, qint32 defaultValue,
                             QByteArrayView fileName);

// Sets section/key to value, stored exactly as given after the "=". Creates the file, the
// section (at the end of the file) and the key (after the last entry of its section) as
// needed; every other byte of the file stays as it was, and so do its line endings. The
// file is replaced atomically, so a failed or interrupted write leaves the old file.
// Returns non-zero on success. A section or key holding "]", "=", CR, LF or NUL, or a value
// holding CR, LF or NUL, would break the file's lines and is refused.
qint32 WritePrivateProfileStringA(QByteArrayView section, QByteArrayView key, QByteArrayView value,
                                  QByteArrayView fileName);

// Fills buffer with the entries of the section, each "key=value" and NUL-ended, and one
// more NUL after the last; an empty list is two NULs. A list that does not fit is cut and
// still ends with two NULs; the result is then size - 2, else the bytes without the final
// NUL.
qint32 GetPrivateProfileSectionA(QByteArrayView section, char *buffer, qint32 size,
                                 QByteArrayView fileName);

// The same for the names of the file's sections, each once.
qint32 GetPrivateProfileSectionNamesA(char *buffer, qint32 size, QByteArrayView fileName);

} // namespace Profile
