#include "platform/appinfo.h"

#include "dapplewick/version.h"

#include <QCoreApplication>
#include <QDir>

namespace AppInfo {

QString executableFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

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
    if (folder.endsWith(separator))
        return folder + fileName;
    return folder + separator + fileName;
}

} // namespace AppInfo
