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

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <cstdio>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr QRgb FreshColour = 0xFF123456;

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
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("request %d %lld\n", ++m_requests,
                    (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000);
        std::fflush(stdout);
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString token = options.value(QStringLiteral("handle_token")).toString();
        const QDBusObjectPath handle(
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

        QFile file(m_answerFile);
        QString line = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readLine()).trimmed()
                                                      : QString();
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_fake_portal ANSWER_FILE\n");
        return 2;
    }
    ScreenshotPortal portal(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                            QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "e2e_fake_portal: cannot own the portal's name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_portal.moc"
