// Feeds arbitrary file contents to the profile routines, clsIniFile and the settings load.
// Besides "no crash, no hang" it checks that a successful write reads back, and that a
// batch of writes gives the bytes of the same writes one after another.
#include "settings/clsinifile.h"
#include "settings/privateprofile_p.h"
#include "settings/profilefile_p.h"
#include "settings/settingsfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// The file each input is written to: given by the runner, else in memory-backed /dev/shm.
QString scratchPath()
{
    const QString given = qEnvironmentVariable("DAPPLEWICK_FUZZ_SCRATCH");
    if (!given.isEmpty())
        return given;
    const QString folder
        = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return folder + QStringLiteral("/dapplewick-fuzz-%1.ini").arg(getpid());
}

#define check(condition)                                                                           \
    ((condition) ? void() : (std::fprintf(stderr, "check failed: %s\n", #condition), std::abort()))

QByteArray fileText(const QString &path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The items of a NUL list as the routine left them.
QList<QByteArray> items(const char *buffer)
{
    QList<QByteArray> list;
    for (const char *item = buffer; *item; item += qstrlen(item) + 1)
        list.append(QByteArray(item));
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString path = scratchPath();
    static const QByteArray file = path.toUtf8();
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }

    static char names[4096];
    static char entries[4096];
    static char value[64];
    Profile::GetPrivateProfileSectionNamesA(names, sizeof names, file);
    const QList<QByteArray> sections = items(names);
    for (const QByteArray &section : sections.first(qMin<qsizetype>(sections.size(), 4))) {
        Profile::GetPrivateProfileSectionA(section, entries, sizeof entries, file);
        const QList<QByteArray> list = items(entries);
        for (const QByteArray &entry : list.first(qMin<qsizetype>(list.size(), 4))) {
            const QByteArray key = entry.left(entry.indexOf('='));
            const qint32 count
                = Profile::GetPrivateProfileStringA(section, key, "", value, sizeof value, file);
            check(count >= 0 && count < qint32(sizeof value) && value[count] == '\0');
            Profile::GetPrivateProfileIntA(section, key, -1, file);
        }
        // A list in a small buffer still ends with two NULs: the last item's and the list's,
        // or, cut, two after the cut.
        const qint32 cut = Profile::GetPrivateProfileSectionA(section, entries, 5, file);
        check(cut >= 0 && cut <= 4 && entries[cut] == '\0'
              && ((cut > 0 && entries[cut - 1] == '\0') || (cut < 4 && entries[cut + 1] == '\0')));
    }

    clsIniFile ini;
    ini.setPFileName(path);
    QStringList list;
    ini.mEmnumSection(list);
    ini.setPSection(QStringLiteral("Record"));
    ini.mEnumSectionString(list);
    ini.mGetString(QStringLiteral("PicRecord1"));
    ini.mGetInteger(QStringLiteral("PicRecord1"));
    const StoredSettings settings = SettingsFile::load(path);
    check(settings.red >= 0 && settings.red <= 255);
    for (const ColorValue record : settings.records)
        check(record >= 0 && record <= 0xFFFFFF);

    // A write into an existing section and into a new one both read back.
    const QByteArray section = sections.isEmpty() ? QByteArray("Window") : sections.front();
    for (const QByteArray &target : {section, QByteArray("FuzzNew")}) {
        if (Profile::WritePrivateProfileStringA(target, "Top", "f 123", file) == 0)
            continue;
        const qint32 count
            = Profile::GetPrivateProfileStringA(target, "Top", "", value, sizeof value, file);
        check(QByteArray(value, count) == "f 123");
    }

    // Writes into the file's own sections and keys, and new ones; the input's first byte
    // picks deletions among them.
    const QByteArray before(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const unsigned pick = size > 0 ? data[0] : 0;
    const QByteArray null;
    QList<Profile::KeyWrite> writes;
    for (const QByteArray &section : sections.first(qMin<qsizetype>(sections.size(), 3))) {
        Profile::GetPrivateProfileSectionA(section, entries, sizeof entries, file);
        const QList<QByteArray> list = items(entries);
        const QByteArray key
            = list.isEmpty() ? QByteArray("Top") : list.front().left(list.front().indexOf('='));
        writes.append({section, "Top", "1"});
        writes.append({section, key, (pick & 1) ? null : QByteArray(" v")});
        if (pick & 2)
            writes.append({section.toLower(), null, null});
        writes.append({section, "New", ""});
    }
    writes.append({"FuzzNew", "k", "v"});
    if (pick & 4)
        writes.append({"FuzzNew", null, null});
    writes.append({"fuzznew", "j", "w"});

    QFile reset(path);
    if (!reset.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    reset.write(before);
    reset.close();
    bool allWritten = true;
    for (const Profile::KeyWrite &write : writes)
        allWritten
            = Profile::WritePrivateProfileStringA(write.section, write.key, write.value, file) != 0
            && allWritten;
    // The same writes as one batch, as the settings' save makes them, into a copy beside it.
    static const QString batchPath = path + QStringLiteral(".batch");
    QFile batch(batchPath);
    if (!batch.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    batch.write(before);
    batch.close();
    const bool applied = Profile::writeStrings(writes, batchPath.toUtf8());
    check(applied == allWritten);
    check(fileText(batchPath) == (applied ? fileText(path) : before));
    return 0;
}
