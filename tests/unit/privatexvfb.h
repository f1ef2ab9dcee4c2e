#pragma once

// Runs a QtTest class on the xcb platform against an Xvfb that it starts on a free display
// and stops afterwards; without Xvfb the test is skipped (exit code 77).

#include <QByteArray>
#include <QGuiApplication>
#include <QSize>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace PrivateXvfb {

constexpr int SkipExitCode = 77;

// Starts Xvfb with one screen of the given size, 24 bits deep; its display number, or -1.
inline int start(const QSize &size, pid_t *pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    *pid = fork();
    if (*pid < 0)
        return -1;
    if (*pid == 0) {
        close(fds[0]);
        const QByteArray fd = QByteArray::number(fds[1]);
        const QByteArray screen
            = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", screen.constData(),
               "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buffer[16] = {};
    qsizetype length = 0;
    pollfd waiting = {fds[0], POLLIN, 0};
    while (length < qsizetype(sizeof buffer) - 1 && poll(&waiting, 1, 10000) > 0) {
        const ssize_t got = read(fds[0], buffer + length, sizeof buffer - 1 - length);
        if (got <= 0)
            break;
        length += got;
        if (std::memchr(buffer, '\n', length))
            break;
    }
    close(fds[0]);
    bool ok = false;
    const int display = QByteArray(buffer, length).trimmed().toInt(&ok);
    return ok ? display : -1;
}

inline void stop(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// The main() of such a test: App is QGuiApplication or QApplication.
template<class App, class Test> int run(int argc, char **argv, const QSize &size)
{
    pid_t xvfb = 0;
    const int display = start(size, &xvfb);
    if (display < 0) {
        stop(xvfb);
        std::puts("SKIP: Xvfb could not be started");
        return SkipExitCode;
    }
    setenv("DISPLAY", (":" + QByteArray::number(display)).constData(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    int result = 0;
    {
        App app(argc, argv);
        Test test;
        result = QTest::qExec(&test, argc, argv);
    }
    stop(xvfb);
    return result;
}

} // namespace PrivateXvfb
