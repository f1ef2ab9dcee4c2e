#include "platform/appinfo.h"

#include <QDir>

#include <windows.h>

#include <vector>

namespace AppInfo {

namespace {

// The executable's full name from the loader; Windows names are UTF-16 through and through,
// so a QString holds any of them whole.
QString modulePath()
{
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        if (size == 0)
            return {};
        if (size < name.size())
            return QString::fromWCharArray(name.data(), int(size));
        if (name.size() >= 32768) // the longest name Windows knows
            return {};
        name.resize(name.size() * 2);
    }
}

} // namespace

QByteArray executablePathBytes()
{
    return QDir::fromNativeSeparators(modulePath()).toUtf8();
}

QString executableFolder()
{
    static const QString folder = [] {
        const QString path = QDir::toNativeSeparators(modulePath());
        const qsizetype slash = path.lastIndexOf(u'\\');
        if (slash < 0)
            return QString();
        // A drive's root keeps its separator ("C:\").
        return slash == 2 && path.at(1) == u':' ? path.first(3) : path.first(slash);
    }();
    return folder;
}

// The Windows build is unpacked, never installed: its settings always live beside it.
bool isInstallFolder(const QString &)
{
    return false;
}

bool isInstalledLayout(const QString &)
{
    return false;
}

} // namespace AppInfo
