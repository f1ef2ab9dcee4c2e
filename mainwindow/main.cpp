#include "mainwindow/frmmain.h"

#include <QApplication>

#include <cstdio>

namespace {

// On a Wayland desktop the program stays an X client (through XWayland): a Wayland window
// can neither know nor choose its place, nor cover the screen for a pick. A platform the
// user chose is left alone.
// Returns whether it chose, so that programs started from here (the readme's opener) choose
// for themselves again.
bool preferX11OnWayland()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    if (qgetenv("XDG_SESSION_TYPE") != "wayland" && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Without a display the toolkit would abort with a terse message.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("dapplewick: no graphical display found (DISPLAY is not set); "
                   "start it from a desktop session.\n",
                   stderr);
        return 1;
    }
    const bool choseX11 = preferX11OnWayland();
    QApplication app(argc, argv);
    if (choseX11)
        qunsetenv("QT_QPA_PLATFORM");
    QCoreApplication::setApplicationName(QStringLiteral("dapplewick"));
    QGuiApplication::setDesktopFileName(QStringLiteral("dapplewick"));

    frmMain window;
    window.show();
    return app.exec();
}
