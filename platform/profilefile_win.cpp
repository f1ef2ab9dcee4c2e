#include "platform/profilefile.h"

#include <QFile>

#include <windows.h>

#include <string>
#include <vector>

namespace ProfileFile {

namespace {

std::wstring wide(const QByteArray &name)
{
    return QFile::decodeName(name).toStdWString();
}

constexpr DWORD NotFound = INVALID_FILE_ATTRIBUTES;

// A file, not a folder, a device or a link to one: what a profile is kept in.
bool isRegular(DWORD attributes)
{
    return attributes != NotFound
        && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.node = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.mode = info.dwFileAttributes;
    // Windows' own rule: the read-only flag keeps every writer out.
    stamp.ownerMayWrite = !(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    return stamp;
}

// Opened without waiting for anyone: a device or a pipe in the file's place is turned away
// by its type before a byte is read.
HANDLE openFile(const QByteArray &name, DWORD access, DWORD share)
{
    HANDLE file = CreateFileW(wide(name).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

bool writeAll(HANDLE file, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        DWORD written = 0;
        const auto chunk = DWORD(qMin<qsizetype>(bytes.size(), 1 << 30));
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

// A rename of the open file itself: its handle, shared with nobody, is what keeps a
// clean-up from taking it for a leftover until it has its new name.
bool renameOpenFile(HANDLE file, const QByteArray &target)
{
    const std::wstring to = wide(target);
    std::vector<wchar_t> full(32768);
    const DWORD length = GetFullPathNameW(to.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return false;
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + length * sizeof(wchar_t));
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = length * sizeof(wchar_t);
    std::copy_n(full.data(), length, info->FileName);
    return SetFileInformationByHandle(file, FileRenameInfo, info, DWORD(buffer.size()));
}

} // namespace

// Links are the file system's business on Windows: every open reaches what they name.
QByteArray followLinks(QByteArrayView fileName)
{
    return fileName.toByteArray();
}

bool nameInUse(const QByteArray &name)
{
    return GetFileAttributesW(wide(name).c_str()) != NotFound;
}

std::optional<QByteArray> readRegularFile(const QByteArray &name, FileStamp *stamp)
{
    if (!isRegular(GetFileAttributesW(wide(name).c_str())))
        return std::nullopt;
    HANDLE file = openFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    std::optional<QByteArray> data;
    if (GetFileInformationByHandle(file, &info) && isRegular(info.dwFileAttributes)
        && info.nFileSizeHigh == 0 && info.nFileSizeLow < (1u << 30)) {
        QByteArray bytes(qsizetype(info.nFileSizeLow), Qt::Uninitialized);
        DWORD read = 0;
        if (ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr)) {
            bytes.truncate(read);
            data = std::move(bytes);
            if (stamp)
                *stamp = stampOf(info);
        }
    }
    CloseHandle(file);
    return data;
}

Profile::WriteMode writeMode(const QByteArray &target)
{
    using Profile::WriteMode;
    const DWORD file = GetFileAttributesW(wide(target).c_str());
    if (file == NotFound && GetLastError() != ERROR_FILE_NOT_FOUND)
        return WriteMode::Refused;
    if (file != NotFound && (!isRegular(file) || (file & FILE_ATTRIBUTE_READONLY)))
        return WriteMode::Refused;
    // A folder's read-only flag means nothing to Windows; what it allows shows in the write.
    const DWORD folder = GetFileAttributesW(wide(folderOf(target)).c_str());
    if (folder == NotFound || !(folder & FILE_ATTRIBUTE_DIRECTORY))
        return WriteMode::Refused;
    return WriteMode::Replace;
}

bool rewriteInPlace(const QByteArray &target, const FileStamp &old, QByteArrayView text)
{
    HANDLE file = openFile(target, GENERIC_WRITE, FILE_SHARE_READ);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info {};
    const FileStamp now = GetFileInformationByHandle(file, &info) ? stampOf(info) : FileStamp();
    const bool written = now.device == old.device && now.node == old.node
        && isRegular(info.dwFileAttributes) && writeAll(file, text) && SetEndOfFile(file)
        && FlushFileBuffers(file);
    return CloseHandle(file) && written;
}

bool replaceFile(const QByteArray &target, const std::optional<FileStamp> &old, QByteArrayView text)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray temporary = Profile::temporaryName(target);
        // DELETE access for the rename through the handle; shared with nobody.
        HANDLE file = CreateFileW(wide(temporary).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS)
                continue;
            // A folder that takes no new file: the file itself, as the classic routine does.
            if (error == ERROR_ACCESS_DENIED && old)
                return rewriteInPlace(target, *old, text);
            return false;
        }
        const bool written
            = writeAll(file, text) && FlushFileBuffers(file) && renameOpenFile(file, target);
        if (!written) {
            FILE_DISPOSITION_INFO gone {TRUE};
            SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
        }
        CloseHandle(file);
        return written;
    }
    return false;
}

void removeLeftoverTemporaries(const QByteArray &target)
{
    const QByteArray folder = folderOf(target);
    const QByteArrayView base = baseNameOf(target);
    const std::wstring pattern = wide(target + TemporaryMark.toByteArray() + '*');
    WIN32_FIND_DATAW found {};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const QByteArray name = QFile::encodeName(QString::fromWCharArray(found.cFileName));
        if (!isTemporaryNameOf(name, base) || !isRegular(found.dwFileAttributes)
            || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        // A live write shares its file with nobody: the delete fails and the file stays.
        DeleteFileW(wide(folder + '/' + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace ProfileFile
