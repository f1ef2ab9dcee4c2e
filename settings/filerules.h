#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <QtGlobal>

#include <optional>

// The rules by which an INI file is found, read and written, and everything that asks the
// operating system about one. Names are the file system's own bytes (QFile::encodeName).
//
// - A symbolic link is followed to the file it names (followLinks); reads and writes reach
//   that file, and a write creates it when it is missing. In a folder that everyone may
//   write and that keeps others' names (sticky, as /tmp), only a link of the running
//   user's or of the folder's owner is followed, as the kernel's protected_symlinks rule
//   has it: another user's link there is neither read nor written through (PlantedLink).
// - Only a regular file is read or written (isRegularFile); anything else at a name reads
//   as a missing file and is never written.
// - A file or a folder is writable only when its owner may write it (ownerMayWrite): the
//   owner's write permission stands for the read-only flag, so even root, who could write
//   anyway, leaves such a file alone.
// - A file is opened without waiting (readRegularFile, rewriteInPlace): a FIFO or a device
//   put in its place after a look is never waited on, and turned away.
namespace FileRules {

// The name fileName stands for: a symbolic link followed, link after link (at most 40), to
// the name it holds, byte for byte, even when nothing is there yet; a relative link
// relative to its own folder. A link that may not be followed ends the chain at its own
// name. Any other name comes back as given.
QByteArray followLinks(QByteArrayView fileName);

// True when anything at all stands at fileName, a link to nothing included.
bool nameInUse(QByteArrayView fileName);

// True when fileName, a link followed, is a regular file: not missing, no folder, no FIFO,
// no device, no socket. Looks at the file without opening it.
bool isRegularFile(QByteArrayView fileName);

// The size of what stands at fileName, a link followed; -1 when nothing is there.
qint64 fileSize(QByteArrayView fileName);

// True when the owner of the file or folder at fileName (a link followed) may write it;
// false when nothing is there.
bool ownerMayWrite(QByteArrayView fileName);

// True when a file can be made and renamed in the folder: it is a folder, its owner may
// write it and so may the running user.
bool folderTakesNewFiles(QByteArrayView folder);

// What a read saw of a file: enough to know the file again at the write that follows, and
// to give a replacement the same owner, group and mode.
struct FileStamp
{
    quint64 device = 0;
    quint64 node = 0;
    quint32 owner = 0;
    quint32 group = 0;
    quint32 mode = 0; // the permission bits
    bool ownerMayWrite = false;
};

struct FileContents
{
    QByteArray bytes;
    FileStamp stamp;
};

// The bytes of the regular file at fileName (a link followed), opened without waiting and
// checked again once open; nullopt when it is missing, no regular file or cannot be read.
std::optional<FileContents> readRegularFile(QByteArrayView fileName);

// How a file can be written under these rules.
enum class WriteMode {
    Refused, // no regular file, one its owner may not write, or neither it nor its folder
             // writable
    Replace, // a new file takes its place in one step (rename), the folder taking new files
    InPlace, // the folder takes no new files but the file can be written: rewritten in place
    PlantedLink, // a link that may not be followed: refused, the file it names untouched
};

// How the file at fileName (a link followed) would be written now.
WriteMode writeMode(QByteArrayView fileName);

// Puts runs, one after another, in place of the file fileName (no link: followLinks first)
// in one step: they go into a temporary file beside it (named as SaveTemporary::name
// makes, held until the rename so that no clean-up takes it), which is flushed to disk,
// given old's owner (when running as root), group and mode, and renamed over fileName; the
// folder is then flushed too. Without old the new file gets the usual mode less the umask.
// False when any step fails, errno telling why (where the system says); fileName is as it
// was then and the temporary file is gone.
bool replaceFile(QByteArrayView fileName, const std::optional<FileStamp> &old,
                 const QList<QByteArrayView> &runs);

// Writes runs over the file fileName (no link) from its start and cuts it to their length,
// then flushes it to disk; the file is never empty on the way and keeps its owner, group and
// mode. The room for the new length is made sure of before the first byte changes, so a full
// disk leaves the file as it was; a write that fails all the same puts the old bytes back.
// Opened without waiting; false, errno telling why (where the system says), when fileName is
// no longer the regular file old describes, or when there is no room or a write fails.
bool rewriteInPlace(QByteArrayView fileName, const FileStamp &old,
                    const QList<QByteArrayView> &runs);

// Removes the temporary files beside fileName that replacements of this program's left
// behind (killed in the middle): only names SaveTemporary::name makes, only regular
// files of the running user, and only when no live write holds them. Anything else stays.
void removeLeftoverTemporaries(QByteArrayView fileName);

} // namespace FileRules
