/*
 * Works on the text of file names alone: splits them at the last '/' and recognises temporary
 * names.
 */
#include "platform/profilefile.h"

namespace ProfileFile {

// The folder part of a file name, "." for a bare name.
QByteArray folderOf(QByteArrayView name)
{
    const qsizetype slash = name.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : name.first(slash).toByteArray();
}

QByteArrayView baseNameOf(QByteArrayView name)
{
    // Without a slash, lastIndexOf gives -1, so the slice starts at 0.
    return name.sliced(name.lastIndexOf('/') + 1);
}

bool isTemporaryNameOf(QByteArrayView name, QByteArrayView fileName)
{
    // The exact length comes first: it keeps the slices here and below within range.
    if (name.size() != fileName.size() + TemporaryMark.size() + TemporaryDigits
        || !name.startsWith(fileName) || !name.sliced(fileName.size()).startsWith(TemporaryMark))
        return false;
    for (const char c : name.last(TemporaryDigits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace ProfileFile
