/*
 * Hands out the build's version numbers and joins folders to file names.
 */
#include "platform/appinfo.h"

#include "dapplewick/version.h"

#include <QDir>

namespace AppInfo {

int versionMajor()
{
    return DAPPLEWICK_VERSION_MAJOR;
}

int versionMinor()
{
    return DAPPLEWICK_VERSION_MINOR;
}

int versionRevision()
{
    return DAPPLEWICK_VERSION_PATCH;
}

QString fileBeside(const QString &folder, const QString &fileName)
{
    const QChar separator = QDir::separator();
    // An empty folder does not end in a separator, so its result starts with one.
    if (folder.endsWith(separator))
        return folder + fileName;
    return folder + separator + fileName;
}

} // namespace AppInfo
