// Settings save benchmark: the save at exit (SettingsFile::WriteSettings: one read, one atomic
// replacement, or a rewrite in place where the folder takes no new files) into a foreign
// settings file of about 1 MB, beside a plain copy of that file
// (QFile::copy, and the copy followed by fdatasync, as the save syncs before it renames) and
// beside the seventeen single-key writes the save used to make, each replacing the whole file.
// Then the same seventeen writes as one batch (Profile::writeStrings, which the save is built
// on; the save itself leaves a file above 64 MiB alone) into a file of 200 MB.
//
//   settings_save_bench [--runs N] [--dir FOLDER] [--large-mb N] [--no-old]
//
// FOLDER defaults to a temporary folder; the files are written there. Each time is the median
// (and the 95th percentile) of N runs (default 9, at most 5 for the large file, whose single-key
// writes run once), the ways taking turns run by run so that a busy machine slows all of them
// alike. Every run saves other values than the one before, so that each one really rewrites the
// file. Target: a save at most 3 x one plain copy of the file.

#include "settings/privateprofile_p.h"
#include "settings/profilefile_p.h"
#include "settings/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A file kept by hand and by other programs: many sections of its own, the program's five
// among them (at the start, in the middle, at the end), in other letter cases, CR LF.
QByteArray foreignFile(qint64 size)
{
    QByteArray text;
    text.reserve(size + 4096);
    text += "; shared settings\r\n[window]\r\nTOP=15\r\nLeft=30\r\nWidth=300\r\n";
    int section = 0;
    const auto others = [&](qint64 until) {
        while (text.size() < until) {
            text += "[Other" + QByteArray::number(section++) + "]\r\n";
            for (int key = 0; key < 10; ++key)
                text += "key" + QByteArray::number(key) + " = value of some length "
                    + QByteArray::number(section * 10 + key) + "\r\n";
        }
    };
    others(size / 2);
    text += "[COLOR]\r\nred=1\r\ngreen=2\r\nblue=3\r\n[View]\r\nWindowFront=0\r\n";
    others(size - 400);
    text += "[Copy]\r\nAutoCopy=0\r\n[record]\r\n";
    for (int n = 1; n <= StoredSettings::RecordCount; ++n)
        text += "picrecord" + QByteArray::number(n) + "= 7\r\n";
    return text;
}

StoredSettings variant(int n)
{
    StoredSettings values;
    values.top = 15 * (n % 100);
    values.left = 30 * (n % 100);
    values.red = static_cast<qint16>(n % 256);
    values.green = static_cast<qint16>((n * 7) % 256);
    values.blue = static_cast<qint16>((n * 13) % 256);
    values.windowFront = n % 2 == 0;
    values.autoCopy = n % 2 == 1;
    for (int i = 0; i < StoredSettings::RecordCount; ++i)
        values.records[static_cast<std::size_t>(i)] = (n * 4099 + i) % 16777216;
    return values;
}

// The seventeen writes of a save, as SettingsFile makes them.
QList<Profile::KeyWrite> settingsWrites(int n)
{
    const StoredSettings v = variant(n);
    QList<Profile::KeyWrite> writes {
        {"Window", "Top", QByteArray::number(v.top)},
        {"Window", "Left", QByteArray::number(v.left)},
        {"Color", "Red", QByteArray::number(v.red)},
        {"Color", "Green", QByteArray::number(v.green)},
        {"Color", "Blue", QByteArray::number(v.blue)},
        {"View", "WindowFront", v.windowFront ? "1" : "0"},
        {"Copy", "AutoCopy", v.autoCopy ? "1" : "0"},
    };
    for (int i = 0; i < StoredSettings::RecordCount; ++i)
        writes.append({"Record", "PicRecord" + QByteArray::number(i + 1),
                       ' ' + QByteArray::number(v.records[static_cast<std::size_t>(i)])});
    return writes;
}

bool putFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The median and the 95th percentile of a way's times, in ms.
struct Times
{
    double median = 0;
    double p95 = 0;
};

Times summary(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const std::size_t p95 = (times.size() * 95 + 99) / 100;
    return {times[times.size() / 2], times[std::max<std::size_t>(p95, 1) - 1]};
}

// Each of the ways timed once a round, in turn, so that all of them meet the same load of
// the machine; then the median and p95 of each. run(n) gets the round, counting from 1.
std::vector<Times> timesMs(int runs, const std::vector<std::function<bool(int)>> &ways)
{
    std::vector<std::vector<double>> times(ways.size());
    for (int n = 1; n <= runs; ++n) {
        for (std::size_t way = 0; way < ways.size(); ++way) {
            QElapsedTimer timer;
            timer.start();
            if (!ways[way](n)) {
                std::fprintf(stderr, "settings_save_bench: run %d failed\n", n);
                std::exit(1);
            }
            times[way].push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::vector<Times> summaries;
    for (const std::vector<double> &way : times)
        summaries.push_back(summary(way));
    return summaries;
}

bool copyFile(const QString &from, const QString &to, bool sync)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    if (!sync)
        return true;
    QFile copy(to);
    return copy.open(QIODevice::ReadWrite) && ::fdatasync(copy.handle()) == 0;
}

// A way's median and p95, its median beside those of the two copies.
void report(const char *what, Times ms, Times copy, Times syncedCopy)
{
    std::printf("  %-34s %10.2f ms  p95 %10.2f ms  %6.2f x copy  %6.2f x copy+sync\n", what,
                ms.median, ms.p95, ms.median / copy.median, ms.median / syncedCopy.median);
}

void measure(const QString &folder, qint64 size, int runs, bool largeFile, bool old)
{
    const QString path = folder + QStringLiteral("/Dapplewick.ini");
    const QString copy = folder + QStringLiteral("/copy.ini");
    if (!putFile(path, foreignFile(size))) {
        std::fprintf(stderr, "settings_save_bench: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    const qint64 bytes = QFile(path).size();
    std::printf("%.1f MB file, median of %d runs:\n", static_cast<double>(bytes) / 1e6, runs);

    const QByteArray fileName = path.toUtf8();
    // The same file in a folder that takes no new files: the save rewrites it in place.
    const QString lockedFolder = folder + QStringLiteral("/read-only");
    const QString inPlace = lockedFolder + QStringLiteral("/Dapplewick.ini");
    if (!largeFile
        && (!QDir().mkpath(lockedFolder) || !putFile(inPlace, foreignFile(size))
            || !QFile::setPermissions(lockedFolder,
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner))) {
        std::fprintf(stderr, "settings_save_bench: cannot write %s\n", qPrintable(inPlace));
        std::exit(1);
    }
    std::vector<std::function<bool(int)>> ways {
        [&](int) { return copyFile(path, copy, false); },
        [&](int) { return copyFile(path, copy, true); },
        // Odd rounds for one way, even ones for the other: every save changes the file.
        [&](int n) { return Profile::writeStrings(settingsWrites(2 * n), fileName) != 0; },
    };
    if (!largeFile) {
        ways.push_back(
            [&](int n) { return SettingsFile::WriteSettings(path, variant(2 * n + 1)); });
        ways.push_back(
            [&](int n) { return SettingsFile::WriteSettings(inPlace, variant(2 * n + 1)); });
    }
    const std::vector<Times> ms = timesMs(runs, ways);
    QFile::remove(copy);
    report("plain copy (QFile::copy)", ms[0], ms[0], ms[1]);
    report("copy + fdatasync", ms[1], ms[0], ms[1]);
    report(largeFile ? "save: 17 writes, one replacement" : "  the replacement alone", ms[2], ms[0],
           ms[1]);
    if (!largeFile) {
        report("save (SettingsFile::WriteSettings)", ms[3], ms[0], ms[1]);
        report("save in place (read-only folder)", ms[4], ms[0], ms[1]);
        QFile::setPermissions(
            lockedFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(lockedFolder).removeRecursively();
    }
    if (old) {
        // The earlier save: one file replacement per key.
        const auto sequential = [&](int n) {
            for (const Profile::KeyWrite &write : settingsWrites(2 * n + 2 * runs)) {
                if (!Profile::WritePrivateProfileStringA(write.section, write.key, write.value,
                                                         fileName))
                    return false;
            }
            return true;
        };
        report("17 single writes (the old save)", timesMs(largeFile ? 1 : runs, {sequential})[0],
               ms[0], ms[1]);
    }
    QFile::remove(path);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 9;
    qint64 largeMb = 200;
    bool old = true;
    QString dir;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--dir") && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == QLatin1String("--large-mb") && i + 1 < args.size())
            largeMb = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--no-old"))
            old = false;
        else {
            std::fprintf(stderr,
                         "usage: settings_save_bench [--runs N] [--dir FOLDER] "
                         "[--large-mb N] [--no-old]\n");
            return 2;
        }
    }
    QTemporaryDir temporary;
    const QString folder = dir.isEmpty() ? temporary.path() : dir;

    measure(folder, 1000 * 1000, runs, false, old);
    if (largeMb > 0)
        measure(folder, largeMb * 1000 * 1000, std::min(runs, 5), true, old);
    return 0;
}
