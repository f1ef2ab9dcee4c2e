#pragma once

#include <QByteArrayView>

#include <QtGlobal>

// The private-profile routines over an INI file: results are copied into a caller's buffer
// of a given size, as the Win32 routines of these names do. Texts are UTF-8 bytes, counts
// are bytes. The file's text is read as settings/profilelines_p.h says and the file found,
// read and written under the rules of settings/filerules.h; every call reads the file
// afresh. clsIniFile is built on them; the rest of the program reads and writes the file
// through clsIniFile and Profile::writeStrings.
//
// A null section or key (a null QByteArrayView, not an empty one) asks for a list: see each
// routine.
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
// missing key or an empty value gives defaultValue. A number beyond 32 bits wraps, as on
// Windows: the digits are read modulo 2^32, then the sign applied ("4294967297" is 1,
// "2147483648" is -2147483648, "-4294967297" is -1).
qint32 GetPrivateProfileIntA(QByteArrayView section, QByteArrayView key, qint32 defaultValue,
                             QByteArrayView fileName);

// Sets section/key to value, stored exactly as given after the "=", through
// Profile::writeStrings: the file, the section (at the end of the file) and the key (after
// the last entry of its section) are made as needed, every other byte of the file stays as
// it was, and the file is replaced in one step (or, in a folder that takes no new files,
// rewritten in place). A null value deletes the key's line, a null key the section from its
// header to the next one; either in a missing file leaves an empty one, as on Windows. All
// three null is a no-op that succeeds.
// Returns non-zero on success. Refused: a section or key holding "]", "=", CR, LF or NUL,
// or a value holding CR, LF or NUL (they would break the file's lines); a file that is no
// regular file; a file whose owner may not write it, even for root; a new file in a folder
// that takes no new files.
qint32 WritePrivateProfileStringA(QByteArrayView section, QByteArrayView key, QByteArrayView value,
                                  QByteArrayView fileName);

// Fills buffer with the entries of the section, each "key=value" (or a line without "=",
// as it stands) and NUL-ended, and one more NUL after the last; an empty list is two NULs.
// A list that does not fit is cut and still ends with two NULs; the result is then
// size - 2, else the bytes without the final NUL.
qint32 GetPrivateProfileSectionA(QByteArrayView section, char *buffer, qint32 size,
                                 QByteArrayView fileName);

// The same for the names of the file's sections, each once; a list that just fits also
// gives size - 2. The list of a missing file (or of anything that is no regular file) is a
// single NUL, as on Windows; of a file without sections, two.
qint32 GetPrivateProfileSectionNamesA(char *buffer, qint32 size, QByteArrayView fileName);

} // namespace Profile
