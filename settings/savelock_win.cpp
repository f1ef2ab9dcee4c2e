#include "settings/savelock.h"

#include "settings/savelock_p.h"

#include <QFile>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <array>

namespace {

using SaveLockRules::Found;
constexpr DWORD MaxLockSize = DWORD(SaveLockRules::MaxLockSize);

std::wstring wideName(const QByteArray &name)
{
    return QFile::decodeName(name).toStdWString();
}

QByteArray hostName()
{
    std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> name {};
    DWORD size = DWORD(name.size());
    if (!GetComputerNameW(name.data(), &size))
        return {};
    return QString::fromWCharArray(name.data(), int(size)).toUtf8();
}

// What stands under the lock's name when it cannot be made there: a file open, and so held,
// by another process (Live), a lock of ours on this host that nobody holds, its holder gone and
// now it too (Removed), nothing any more (Gone), or anything else (Foreign).
Found inspect(const QByteArray &name)
{
    const std::wstring wide = wideName(name);
    // The holder keeps its lock open without sharing: an open fails while it lives.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION)
            return Found::Live;
        // Access is denied too to a lock its holder has just closed, until it is gone, and
        // to a folder, which no holder will ever release.
        if (error == ERROR_ACCESS_DENIED) {
            const DWORD attributes = GetFileAttributesW(wide.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                ? Found::Foreign
                : Found::Live;
        }
        return error == ERROR_FILE_NOT_FOUND ? Found::Gone : Found::Foreign;
    }
    Found found = Found::Foreign;
    BY_HANDLE_FILE_INFORMATION status {};
    std::array<char, MaxLockSize> text {};
    DWORD size = 0;
    if (GetFileInformationByHandle(file, &status)
        && !(status.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        && status.nFileSizeHigh == 0 && status.nFileSizeLow <= MaxLockSize) {
        if (!ReadFile(file, text.data(), DWORD(text.size()), &size, nullptr))
            size = 0;
    }
    const QByteArrayView content(text.data(), qsizetype(size));
    const bool ours = SaveLockRules::namesHost(content, hostName());
    CloseHandle(file);
    if (ours)
        found = DeleteFileW(wide.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND
            ? Found::Removed
            : Found::Foreign;
    return found;
}

} // namespace

SaveLock::SaveLock(QByteArrayView fileName, int waitMs)
    : m_name(lockName(fileName))
{
    const std::wstring wide = wideName(m_name);
    m_state = SaveLockRules::take(
        [&] {
            // Made new, shared with nobody, and gone with its handle: a copy that dies leaves
            // no lock behind, and no other process opens it while this one holds it.
            HANDLE file
                = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                const QByteArray text
                    = SaveLockRules::lockText(hostName(), quint64(GetCurrentProcessId()), "\r\n");
                DWORD written = 0;
                WriteFile(file, text.constData(), DWORD(text.size()), &written, nullptr);
                m_fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR);
                if (m_fd < 0) {
                    CloseHandle(file);
                    return Found::Unavailable;
                }
                return Found::Made;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS
                && error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
                return Found::Unavailable; // no files can be made here: no lock
            const Found found = inspect(m_name);
            if (found == Found::Gone)
                // A folder that takes no new file has no lock; elsewhere the name is free now.
                return error == ERROR_ACCESS_DENIED ? Found::Unavailable : Found::Removed;
            return found;
        },
        waitMs);
}

SaveLock::~SaveLock()
{
    // Closing the last handle removes the file (FILE_FLAG_DELETE_ON_CLOSE).
    if (m_fd >= 0)
        ::_close(m_fd);
}
