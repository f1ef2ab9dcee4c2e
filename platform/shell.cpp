#include "platform/shell.h"

#include "platform/appinfo.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace Shell {

namespace {

// Where resources/readme.cmake installs the readme, relative to the install prefix.
const QLatin1String installedDocFolder("share/doc/dapplewick");
const QLatin1String readmeName("readme.txt");

} // namespace

bool isOrdinaryFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

void openDocument(const QString &path, const QString &workingFolder)
{
    // QDesktopServices takes no working folder; the opener it spawns inherits ours, so lend
    // it ours for the call and take it back.
    const QString previous = QDir::currentPath();
    const bool moved = !workingFolder.isEmpty() && QDir::setCurrent(workingFolder);
    // A folder held open by this process (see AppInfo::executableFolder) is named through
    // its own descriptor table; the opener reaches it through this process's.
    const QLatin1String own("/proc/self/");
    QString shared = path;
    if (path.startsWith(own))
        shared.replace(0, own.size(),
                       QLatin1String("/proc/") + QString::number(QCoreApplication::applicationPid())
                           + u'/');
    QDesktopServices::openUrl(QUrl::fromLocalFile(shared));
    if (moved)
        QDir::setCurrent(previous);
}

QString readmePath(const QString &executableFolder)
{
    const QString beside = AppInfo::fileBeside(executableFolder, readmeName);
    if (isOrdinaryFile(beside))
        return beside;

    const QDir folder(QDir::fromNativeSeparators(executableFolder));
    if (!folder.isRoot() && !executableFolder.isEmpty()) {
        const QString installed = QDir::toNativeSeparators(QDir::cleanPath(folder.absoluteFilePath(
            QLatin1String("../") + installedDocFolder + QLatin1Char('/') + readmeName)));
        if (isOrdinaryFile(installed))
            return installed;
    }
    return beside;
}

} // namespace Shell
