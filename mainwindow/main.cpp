#include "mainwindow/frmmain.h"
#include "platform/displayaccess.h"
#include "platform/session.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace {

// On a Wayland desktop the program stays an X client (through XWayland): a Wayland window
// can neither know nor choose its place, nor cover the screen for a pick. A platform the
// user chose is left alone. Returns whether it chose, so that programs started from here
// (the readme's opener) choose for themselves again.
bool preferX11OnWayland()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    if (qgetenv("XDG_SESSION_TYPE") != "wayland" && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

// Qt's own texts (the buttons of message boxes, the colour dialog, context menus) in the
// user's language, beside the program's Japanese ones. English needs none. Only the base
// module's: "qt_" is a catalogue that fails whole when any module it names is missing, and
// the program uses none of the others.
void loadQtTranslations(QApplication &app, QTranslator &translator)
{
    const QLocale locale;
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return;
    if (translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
}

} // namespace

int main(int argc, char *argv[])
{
    const bool choseX11 = preferX11OnWayland();
    // Without a display the toolkit would abort, with a message about reinstalling it.
    if (const QString error = DisplayAccess::openError(); !error.isEmpty()) {
        std::fprintf(stderr,
                     "dapplewick: %s; it needs a graphical session: start it from a desktop.\n",
                     qPrintable(error));
        return 1;
    }
    Session::neverStartBus();
    QApplication app(argc, argv);
    if (choseX11)
        qunsetenv("QT_QPA_PLATFORM");
    QCoreApplication::setApplicationName(QStringLiteral("dapplewick"));
    QGuiApplication::setDesktopFileName(QStringLiteral("dapplewick"));
    QTranslator qtTranslator;
    loadQtTranslations(app, qtTranslator);

    frmMain window;
    // A logout, `kill` or Ctrl+C ends the program as its close box does: settings saved.
    Session::onEndRequest(&window, [&window] { window.close(); });
    // The X server gone: saved all the same, from what the window holds. Only the save: the
    // process is ending, and the window has no display left to leave.
    Session::onDisplayLost([&window] { window.WriteSettings(); });
    window.show();
    return app.exec();
}
