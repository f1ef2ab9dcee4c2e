#pragma once

#include <QString>

// The running program's own facts: its folder and its version numbers.
namespace AppInfo {

// The executable's folder, native separators, no trailing separator except at a root.
QString executableFolder();

int versionMajor();
int versionMinor();
int versionRevision();

// Joins a folder and a file name with exactly one native separator.
QString fileBeside(const QString &folder, const QString &fileName);

} // namespace AppInfo
