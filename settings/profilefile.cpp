#include "settings/profilefile_p.h"

#include "settings/filerules.h"

#include <algorithm>

namespace Profile {

std::optional<QByteArray> readText(QByteArrayView fileName)
{
    std::optional<FileRules::FileContents> contents = FileRules::readRegularFile(fileName);
    if (!contents)
        return std::nullopt;
    return std::move(contents->bytes);
}

bool writeStrings(const QList<KeyWrite> &writes, QByteArrayView fileName)
{
    if (!std::all_of(writes.begin(), writes.end(), isValid))
        return false;

    const QByteArray target = FileRules::followLinks(fileName);
    const FileRules::WriteMode mode = FileRules::writeMode(target);
    if (mode == FileRules::WriteMode::Refused || mode == FileRules::WriteMode::PlantedLink)
        return false;
    std::optional<FileRules::FileStamp> old;
    QByteArray data;
    if (FileRules::fileSize(target) >= 0) {
        std::optional<FileRules::FileContents> read = FileRules::readRegularFile(target);
        // A file that is there but cannot be read must not be replaced by a stub.
        if (!read || !read->stamp.ownerMayWrite)
            return false;
        data = std::move(read->bytes);
        old = read->stamp;
    }
    Document document(data, writes);
    for (const KeyWrite &write : writes)
        document.apply(write);
    // Windows makes a missing file even for a write that deletes: it is there, empty.
    const bool makesFile = !old && std::any_of(writes.begin(), writes.end(), [](const KeyWrite &w) {
        return w.isDeletion();
    });
    if (!document.isChanged() && !makesFile)
        return true;

    const QList<QByteArrayView> runs = document.runs();
    if (mode == FileRules::WriteMode::InPlace)
        return old && FileRules::rewriteInPlace(target, *old, runs);
    return FileRules::replaceFile(target, old, runs);
}

} // namespace Profile
