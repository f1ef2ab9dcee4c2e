#pragma once

// What the window's tests share.

#include "mainwindow/frmmain.h"
#include "widgets/panelstatusbar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStringList>

struct Colour
{
    int red, green, blue;
};

// The window a test starts from: in the folder given, shown, the automatic copy off.
inline frmMain *openWindow(const QString &folder)
{
    auto *window = new frmMain(folder);
    window->mnu_edit_autocopy()->setChecked(false);
    window->show();
    return window;
}

// The three bars set red, green, blue, each a change of its own.
inline void setBars(frmMain *window, const Colour &c)
{
    window->Scroll_Red()->setValue(c.red);
    window->Scroll_Green()->setValue(c.green);
    window->Scroll_Blue()->setValue(c.blue);
}

// The focusable controls in the order Tab walks them, from the window's start.
inline QStringList focusOrder()
{
    QStringList order {QStringLiteral("Picture1"),   QStringLiteral("Scroll_Red"),
                       QStringLiteral("Picture2"),   QStringLiteral("Scroll_Green"),
                       QStringLiteral("Picture3"),   QStringLiteral("Scroll_Blue"),
                       QStringLiteral("ToolPicture")};
    for (int i = 1; i <= 10; ++i)
        order << QStringLiteral("picRecord%1").arg(i);
    return order;
}

// The window's refreshes as they show outside it. With auto-copy on, every refresh clears the
// clipboard and puts its hex text there, also for a colour that did not change; each copy is
// one refresh. Kept for each: the text copied and what the status bar's second panel showed.
class Refreshes
{
public:
    explicit Refreshes(const frmMain *window)
        : m_connection(QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                                        [this, window] { seen(window); }))
    {
    }
    ~Refreshes() { QObject::disconnect(m_connection); }
    Refreshes(const Refreshes &) = delete;
    Refreshes &operator=(const Refreshes &) = delete;

    qsizetype count() const { return copied.size(); }

    QStringList copied;
    QStringList shown;

private:
    void seen(const frmMain *window)
    {
        const QString text = QGuiApplication::clipboard()->text();
        if (text.isEmpty())
            return; // the clearing before a copy
        copied << text;
        shown << window->SBar()->panelText(2);
    }

    QMetaObject::Connection m_connection;
};
