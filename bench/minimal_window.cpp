// The yardstick for the start-up benchmark: the least Qt 6 main window with the same kinds of
// parts as ours (menu bar, two toolbars, status bar, three scroll bars) and the same client size
// and white background, so that the difference in time to first paint is our own cost.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("minimal_window"));
    window.menuBar()
        ->addMenu(QStringLiteral("&File"))
        ->addAction(QStringLiteral("E&xit"), &app, &QApplication::quit);
    window.menuBar()->addMenu(QStringLiteral("&Edit"))->addAction(QStringLiteral("&Copy"));

    auto *tools1 = window.addToolBar(QStringLiteral("tools1"));
    tools1->addAction(QStringLiteral("A"));
    window.addToolBarBreak();
    auto *tools2 = window.addToolBar(QStringLiteral("tools2"));
    tools2->addAction(QStringLiteral("B"));

    auto *central = new QWidget(&window);
    QPalette palette = central->palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    for (int i = 0; i < 3; ++i) {
        auto *bar = new QScrollBar(Qt::Horizontal, central);
        bar->setRange(0, 255);
        bar->setGeometry(24, 10 + 40 * i, 185, 17);
    }
    window.setCentralWidget(central);
    window.statusBar()->showMessage(QStringLiteral("R 255 G 255 B 255"));

    window.setFixedSize(250, 205 + window.menuBar()->sizeHint().height());
    window.show();
    return app.exec();
}
