#pragma once

#include "settings/profilelines_p.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// An INI file's lines read from and written to the file, under the file rules
// (settings/filerules.h). Every call reads the file afresh; nothing is cached and no file
// stays open.
namespace Profile {

// The text of the file at fileName (a link followed); nullopt when it is missing, no regular
// file or cannot be read, which the routines treat alike as a missing file.
std::optional<QByteArray> readText(QByteArrayView fileName);

// The writes applied to the file with one read and one write. A symbolic link is written
// through to the file it names, which is created if missing. Where the folder takes new
// files, the new text replaces the file in one step (FileRules::replaceFile), so a failed or
// killed write leaves the old file whole; where only the file can be written, it is
// rewritten in place (FileRules::rewriteInPlace). A new file gets NewLineEnding; a batch
// that deletes a key or a section in a missing file leaves a file all the same (empty, when
// nothing else is written), as Windows does. Owner, group and mode are kept either way.
// False when one write is not valid (isValid), the file is refused (FileRules::writeMode) or
// cannot be read or written; nothing is written then.
bool writeStrings(const QList<KeyWrite> &writes, QByteArrayView fileName);

} // namespace Profile
