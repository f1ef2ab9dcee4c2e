#include "settings/filerules.h"

#include "settings/savetemporary.h"

#include <QFile>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

// Windows' form of the file rules: links are the file system's business (every open reaches
// what they name), the read-only flag is the owner's write permission, a device or a pipe is
// turned away by its type, and a replacement is renamed over the file through its own handle,
// shared with nobody, so that no clean-up takes it for a leftover on the way.
namespace FileRules {

namespace {

constexpr DWORD NotFound = INVALID_FILE_ATTRIBUTES;

std::wstring wide(QByteArrayView name)
{
    return QFile::decodeName(name.toByteArray()).toStdWString();
}

DWORD attributesOf(QByteArrayView name)
{
    return GetFileAttributesW(wide(name).c_str());
}

// A file, not a folder or a device: what a profile is kept in.
bool isRegular(DWORD attributes)
{
    return attributes != NotFound
        && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

QByteArrayView baseNameOf(QByteArrayView name)
{
    const qsizetype slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    return name.sliced(slash + 1);
}

FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.node = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.mode = info.dwFileAttributes;
    stamp.ownerMayWrite = !(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    return stamp;
}

// Opened without waiting for anyone: anything but a disk file is closed again at once.
HANDLE openFile(QByteArrayView name, DWORD access, DWORD share)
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

bool writeRuns(HANDLE file, const QList<QByteArrayView> &runs)
{
    return std::all_of(runs.begin(), runs.end(),
                       [file](QByteArrayView run) { return writeAll(file, run); });
}

bool renameOpenFile(HANDLE file, QByteArrayView target)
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

QByteArray followLinks(QByteArrayView fileName)
{
    return fileName.toByteArray();
}

bool nameInUse(QByteArrayView fileName)
{
    return attributesOf(fileName) != NotFound;
}

bool isRegularFile(QByteArrayView fileName)
{
    return isRegular(attributesOf(fileName));
}

qint64 fileSize(QByteArrayView fileName)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!GetFileAttributesExW(wide(fileName).c_str(), GetFileExInfoStandard, &data))
        return -1;
    return qint64((quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool ownerMayWrite(QByteArrayView fileName)
{
    const DWORD attributes = attributesOf(fileName);
    return attributes != NotFound && !(attributes & FILE_ATTRIBUTE_READONLY);
}

QByteArray folderOf(QByteArrayView fileName)
{
    const qsizetype slash = std::max(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\'));
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? fileName.first(1).toByteArray() : fileName.first(slash).toByteArray();
}

// A folder's read-only flag means nothing to Windows, and what its access list allows the
// running user (Program Files allows ordinary users nothing) is only known for sure by
// trying: a file of no size made there, shared with nobody and gone with its handle, also
// when the process is killed.
bool folderTakesNewFiles(QByteArrayView folder)
{
    const DWORD attributes = attributesOf(folder);
    if (attributes == NotFound || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    QByteArray probe = folder.toByteArray();
    if (!probe.endsWith('\\') && !probe.endsWith('/'))
        probe += '\\';
    probe = SaveTemporary::name(probe + "dapplewick-probe");
    HANDLE file = CreateFileW(wide(probe).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

std::optional<FileContents> readRegularFile(QByteArrayView fileName)
{
    if (!isRegularFile(fileName))
        return std::nullopt;
    HANDLE file = openFile(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    std::optional<FileContents> contents;
    if (GetFileInformationByHandle(file, &info) && isRegular(info.dwFileAttributes)
        && info.nFileSizeHigh == 0 && info.nFileSizeLow < (1u << 30)) {
        QByteArray bytes(qsizetype(info.nFileSizeLow), Qt::Uninitialized);
        DWORD read = 0;
        if (ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr)) {
            bytes.truncate(read);
            contents = FileContents {std::move(bytes), stampOf(info)};
        }
    }
    CloseHandle(file);
    return contents;
}

WriteMode writeMode(QByteArrayView fileName)
{
    const QByteArray target = followLinks(fileName);
    const DWORD file = attributesOf(target);
    if (file == NotFound && GetLastError() != ERROR_FILE_NOT_FOUND)
        return WriteMode::Refused;
    if (file != NotFound && (!isRegular(file) || (file & FILE_ATTRIBUTE_READONLY)))
        return WriteMode::Refused;
    if (folderTakesNewFiles(folderOf(target)))
        return WriteMode::Replace;
    return file != NotFound ? WriteMode::InPlace : WriteMode::Refused;
}

bool rewriteInPlace(QByteArrayView fileName, const FileStamp &old,
                    const QList<QByteArrayView> &runs)
{
    HANDLE file = openFile(fileName, GENERIC_WRITE, FILE_SHARE_READ);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info {};
    const FileStamp now = GetFileInformationByHandle(file, &info) ? stampOf(info) : FileStamp();
    const bool written = now.device == old.device && now.node == old.node
        && isRegular(info.dwFileAttributes) && writeRuns(file, runs) && SetEndOfFile(file)
        && FlushFileBuffers(file);
    return CloseHandle(file) && written;
}

bool replaceFile(QByteArrayView fileName, const std::optional<FileStamp> &old,
                 const QList<QByteArrayView> &runs)
{
    // What its user marked the file as stays with the file that takes its place.
    constexpr DWORD Kept
        = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD kept = old ? old->mode & Kept : 0;
    const DWORD attributes = kept ? kept : FILE_ATTRIBUTE_NORMAL;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray temporary = SaveTemporary::name(fileName);
        // DELETE access for the rename through the handle; shared with nobody.
        HANDLE file = CreateFileW(wide(temporary).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                  CREATE_NEW, attributes, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS)
                continue;
            // A folder that takes no new file: the file itself is rewritten in place.
            if (error == ERROR_ACCESS_DENIED && old)
                return rewriteInPlace(fileName, *old, runs);
            return false;
        }
        const bool written
            = writeRuns(file, runs) && FlushFileBuffers(file) && renameOpenFile(file, fileName);
        if (!written) {
            FILE_DISPOSITION_INFO gone {TRUE};
            SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
        }
        CloseHandle(file);
        return written;
    }
    return false;
}

void removeLeftoverTemporaries(QByteArrayView fileName)
{
    const QByteArray target = followLinks(fileName);
    const QByteArray folder = folderOf(target);
    const QByteArrayView base = baseNameOf(target);
    WIN32_FIND_DATAW found {};
    // Every name that starts with the file's; SaveTemporary tells which are the save's own.
    HANDLE search = FindFirstFileW(wide(target + ".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const QByteArray name = QFile::encodeName(QString::fromWCharArray(found.cFileName));
        if (!SaveTemporary::isNameOf(name, base) || !isRegular(found.dwFileAttributes)
            || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        // A live write shares its file with nobody: the delete fails and the file stays.
        DeleteFileW(wide(folder + '/' + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace FileRules
