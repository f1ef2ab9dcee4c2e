// A stand-in for the desktop's screenshot portal on a private session bus, for the end-to-end
// scripts: it owns org.freedesktop.portal.Desktop and answers every Screenshot call with
// success and a uri of the test's choosing, read afresh from a file at each call, so one run
// of the program meets one answer after another.
//
//   e2e_fake_portal ANSWER_FILE
//       ANSWER_FILE's first line says how to answer the next call:
//         file PATH       the uri of PATH, whatever lies there (or nothing)
//         fresh PATH      first writes a new picture at PATH (1024 x 768, one colour, PNG),
//                         as a real portal does, then answers with its uri
//         fresh+link PATH the same, and gives the picture a second name, PATH.also
//         never           takes the call and never answers the request
//       and "after MS " before any of the others sends that answer MS milliseconds late.
//       Prints "ready" once it owns the name, and "request N T" for each call, N from 1 and T
//       the time it came (CLOCK_MONOTONIC in ms, as e2e_pixel cursor-watch prints it).
//       Exit 1 when the name cannot be had.
//
//   e2e_fake_portal --kwin ANSWER_FILE
//       Stands in for KWin's own screenshots instead (org.kde.KWin.ScreenShot2's
//       CaptureWorkspace, raw pixels through the pipe the caller gives): the first line says
//         plain W H   describes a W x H picture of one colour and writes all of it, as KWin
//                     does, with plain writes that never poll (the first 64 KiB before the
//                     answer, the rest after it); prints "wrote N" or "write failed: ERROR"
//         short W H   describes a W x H picture and writes half of it, then closes the pipe
//         none W H    describes a W x H picture and closes the pipe without writing
//         hold W H    describes a W x H picture, writes nothing and keeps the pipe open
//         refuse      refuses the caller, as KWin does one without the grant
//         never       takes the call and never answers it
//       Prints "ready" and "request N T" as above.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr QRgb FreshColour = 0xFF123456;
constexpr QRgb KWinColour = 0xFF654321;
// What a pipe holds before its writer waits (Linux's default).
constexpr size_t PipeBytes = 65536;

// "request N T" for a call, T on the clock e2e_pixel cursor-watch prints.
void printRequest(int n)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("request %d %lld\n", n, (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000);
    std::fflush(stdout);
}

// The answer file's first line.
QString answerLine(const QString &answerFile)
{
    QFile file(answerFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readLine()).trimmed()
                                          : QString();
}

// Writes as a writer that never polls does: a short write or an error ends it.
bool writePlainly(int fd, const uchar *bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::printf("write failed: %s\n", std::strerror(errno));
            std::fflush(stdout);
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

class KWinScreenShot : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWin.ScreenShot2")
public:
    explicit KWinScreenShot(QString answerFile)
        : m_answerFile(std::move(answerFile))
    {
    }
    ~KWinScreenShot() override
    {
        for (const int fd : m_held)
            ::close(fd);
    }

public Q_SLOTS:
    QVariantMap CaptureWorkspace(const QVariantMap &options, const QDBusUnixFileDescriptor &pipe)
    {
        Q_UNUSED(options);
        printRequest(++m_requests);
        const QString line = answerLine(m_answerFile);
        const QString how = line.section(QLatin1Char(' '), 0, 0);
        if (how == QLatin1String("refuse")) {
            sendErrorReply(QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoAuthorized"),
                           QStringLiteral("The process is not authorized to take a screenshot"));
            return {};
        }
        setDelayedReply(true);
        if (how == QLatin1String("never")) {
            m_held.push_back(::dup(pipe.fileDescriptor()));
            return {};
        }
        const int width = line.section(QLatin1Char(' '), 1, 1).toInt();
        const int height = line.section(QLatin1Char(' '), 2, 2).toInt();
        const QVariantMap results {{QStringLiteral("type"), QStringLiteral("raw")},
                                   {QStringLiteral("width"), uint(width)},
                                   {QStringLiteral("height"), uint(height)},
                                   {QStringLiteral("stride"), uint(width) * 4},
                                   {QStringLiteral("format"), uint(QImage::Format_RGB32)}};
        const int fd = ::dup(pipe.fileDescriptor());
        if (how == QLatin1String("hold") || how == QLatin1String("none")) {
            connection().send(message().createReply(results));
            if (how == QLatin1String("hold"))
                m_held.push_back(fd);
            else
                ::close(fd);
            return {};
        }
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(KWinColour);
        const size_t size = how == QLatin1String("short") ? size_t(picture.sizeInBytes()) / 2
                                                          : size_t(picture.sizeInBytes());
        // A pipe's worth before the answer, so that the rest meets a full pipe.
        const size_t first = qMin(size, PipeBytes);
        if (!writePlainly(fd, picture.constBits(), first)) {
            ::close(fd);
            return {};
        }
        connection().send(message().createReply(results));
        std::thread([fd, picture, first, size] {
            if (writePlainly(fd, picture.constBits() + first, size - first))
                std::printf("wrote %zu\n", size);
            std::fflush(stdout);
            ::close(fd);
        }).detach();
        return {};
    }

private:
    QString m_answerFile;
    int m_requests = 0;
    std::vector<int> m_held;
};

class ScreenshotPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    explicit ScreenshotPortal(QString answerFile)
        : m_answerFile(std::move(answerFile))
    {
    }

public Q_SLOTS:
    QDBusObjectPath Screenshot(const QString &parentWindow, const QVariantMap &options)
    {
        Q_UNUSED(parentWindow);
        printRequest(++m_requests);
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString token = options.value(QStringLiteral("handle_token")).toString();
        const QDBusObjectPath handle(
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

        QString line = answerLine(m_answerFile);
        int delayMs = 0;
        if (line.startsWith(QLatin1String("after "))) {
            delayMs = line.section(QLatin1Char(' '), 1, 1).toInt();
            line = line.section(QLatin1Char(' '), 2);
        }
        const QString how = line.section(QLatin1Char(' '), 0, 0);
        const QString path = line.section(QLatin1Char(' '), 1);
        if (how == QLatin1String("never"))
            return handle;
        if (how.startsWith(QLatin1String("fresh"))) {
            QImage picture(1024, 768, QImage::Format_RGB32);
            picture.fill(FreshColour);
            picture.save(path, "PNG");
            if (how == QLatin1String("fresh+link"))
                ::link(QFile::encodeName(path).constData(),
                       QFile::encodeName(path + QLatin1String(".also")).constData());
        }
        // The answer goes out after the reply to the call, as the portal sends it (later still
        // when the test asks for a slow desktop).
        QDBusMessage response = QDBusMessage::createSignal(
            handle.path(), QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Response"));
        response << uint(0)
                 << QVariantMap {{QStringLiteral("uri"), QUrl::fromLocalFile(path).toString()}};
        QTimer::singleShot(delayMs, this,
                           [response] { QDBusConnection::sessionBus().send(response); });
        return handle;
    }

private:
    QString m_answerFile;
    int m_requests = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool kwin = argc == 3 && std::strcmp(argv[1], "--kwin") == 0;
    if (argc != 2 && !kwin) {
        std::fprintf(stderr, "usage: e2e_fake_portal [--kwin] ANSWER_FILE\n");
        return 2;
    }
    // A caller that gave up closes its end; the writer hears of it as an error.
    std::signal(SIGPIPE, SIG_IGN);
    const QString answerFile = QString::fromLocal8Bit(argv[argc - 1]);
    ScreenshotPortal portal(answerFile);
    KWinScreenShot kwinScreenShot(answerFile);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const bool owned = kwin ? bus.registerObject(QStringLiteral("/org/kde/KWin/ScreenShot2"),
                                                 &kwinScreenShot, QDBusConnection::ExportAllSlots)
            && bus.registerService(QStringLiteral("org.kde.KWin"))
                            : bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 &portal, QDBusConnection::ExportAllSlots)
            && bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    if (!owned) {
        std::fprintf(stderr, "e2e_fake_portal: cannot own the name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_portal.moc"
