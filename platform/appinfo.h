#pragma once

#include <QByteArray>
#include <QString>

// The running program's own facts: its folder and its version numbers.
namespace AppInfo {

// The executable's folder, native separators, no trailing separator except at a root.
// A folder whose name is no text in the locale's encoding (Latin-1 or Shift-JIS bytes
// under UTF-8) would lose bytes in a QString; such a folder is held open for the whole run
// and named through that descriptor ("/proc/self/fd/N"), which every file call of this
// process resolves to the folder itself, whatever bytes its name holds.
QString executableFolder();

// True when folder is the one the build installs the executable into (the configured
// prefix's, or the Debian package's), compared as the same folder on disk: a packaged
// program keeps its settings in the user's own folder, never under its prefix.
bool isInstallFolder(const QString &folder);

// True when folder holds the executable of a copy laid out as `cmake --install` lays it out,
// under any prefix: the desktop entry and the readme in the prefix's share folder beside the
// folder. Such a copy keeps its settings in the user's own folder too, unless an earlier
// version left them beside it.
bool isInstalledLayout(const QString &folder);

// The running executable's path as the kernel has it (its bytes, not decoded); empty when
// it cannot be read.
QByteArray executablePathBytes();

int versionMajor();
int versionMinor();
int versionRevision();

// Joins a folder and a file name with exactly one native separator.
QString fileBeside(const QString &folder, const QString &fileName);

} // namespace AppInfo
