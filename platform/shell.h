#pragma once

#include <QString>

// Files the user opens from the program, and the test for them.
namespace Shell {

// True for an existing ordinary file that is not hidden. A folder, a device, a broken link
// or a hidden file counts as missing; a link to an ordinary file counts as that file.
bool isOrdinaryFile(const QString &path);

// Opens the document with the desktop's default application for it. The opener is started
// with workingFolder as its working directory where the desktop starts it as our child
// (xdg-open); a desktop that opens it over D-Bus ignores it. Failures are not reported.
void openDocument(const QString &path, const QString &workingFolder);

// The readme to open: "readme.txt" beside the executable (the folder, exactly one native
// separator, the name). When that is no ordinary file and the program is installed, the
// copy in <prefix>/share/doc/dapplewick (prefix: the executable folder's parent) is used
// if it exists. Otherwise the path beside the executable, which the caller finds missing.
QString readmePath(const QString &executableFolder);

} // namespace Shell
