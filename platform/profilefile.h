#pragma once

#include "platform/profile.h"

#include <QByteArray>
#include <QByteArrayView>

#include <QtGlobal>

#include <optional>

// What the profile routines ask of the operating system about an INI file: its rules for
// links, regular files, the owner's write permission (the read-only flag), and writes that
// never leave a half-written file. Names are the file system's own bytes (QFile::encodeName).
namespace ProfileFile {

// The name fileName stands for: a symbolic link followed, link after link (at most 40), to
// the name it holds, even when nothing is there yet. Any other name comes back as given.
QByteArray followLinks(QByteArrayView fileName);

// True when anything at all stands at name.
bool nameInUse(const QByteArray &name);

// What a read saw of a file: enough to know it again at the write that follows, and to give
// a replacement the same owner, group and mode.
struct FileStamp
{
    quint64 device = 0;
    quint64 node = 0;
    quint32 owner = 0;
    quint32 group = 0;
    quint32 mode = 0;
    bool ownerMayWrite = false;
};

// The bytes of the regular file at name (a link followed), opened without waiting and
// checked again once open; nullopt when it is missing, no regular file or cannot be read.
std::optional<QByteArray> readRegularFile(const QByteArray &name, FileStamp *stamp = nullptr);

// How the file target (no link: followLinks first) would be written now.
Profile::WriteMode writeMode(const QByteArray &target);

// Puts text in place of target in one step, through a temporary file beside it (named as
// Profile::temporaryName makes them) that gets old's owner and mode; false, target as it was,
// when a step fails.
bool replaceFile(const QByteArray &target, const std::optional<FileStamp> &old,
                 QByteArrayView text);

// Writes text over target from its start and cuts it to its length; false, nothing written,
// when target is no longer the file old describes.
bool rewriteInPlace(const QByteArray &target, const FileStamp &old, QByteArrayView text);

// Removes the temporary files beside target that killed saves left behind: only names
// Profile::temporaryName makes, only regular files of the running user, and only when no
// live write holds them.
void removeLeftoverTemporaries(const QByteArray &target);

// How Profile::temporaryName marks its names: the file's name, the mark, 16 hex digits.
inline constexpr QByteArrayView TemporaryMark(".dapplewick-save.");
inline constexpr qsizetype TemporaryDigits = 16;
bool isTemporaryNameOf(QByteArrayView name, QByteArrayView fileName);

// The folder part of a file name, "." for a bare name; and the part after it.
QByteArray folderOf(QByteArrayView name);
QByteArrayView baseNameOf(QByteArrayView name);

} // namespace ProfileFile
