#include "mainwindow/frmmain.h"

#include "capture/frmcapture.h"
#include "colour/qtcolor.h"
#include "colour/recordlist.h"
#include "dialogs/clscommondialog.h"
#include "mainwindow/layout.h"
#include "mainwindow/windowplace.h"
#include "platform/appinfo.h"
#include "platform/displayaccess.h"
#include "platform/framemargins.h"
#include "platform/screen/devicegeometry.h"
#include "platform/screen/frozenscreen.h"
#include "platform/screen/screenpaint.h"
#include "platform/shell.h"
#include "platform/stacking.h"
#include "resources/images.h"
#include "settings/settingsfile.h"
#include "widgets/colorscrollbar.h"
#include "widgets/fonts.h"
#include "widgets/panelstatusbar.h"
#include "widgets/picturebox.h"
#include "widgets/twips.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

using namespace Layout;

// The groove's colours: a grey line with a white one below it.
constexpr ColorValue Line4Color = 0x00808080;
constexpr ColorValue Line3Color = 0x00FFFFFF;

constexpr QSize ToolButtonSize {ToolButtonWidth, ToolButtonHeight};
constexpr qreal LetterFontPoints = 12;

struct Band
{
    const char *name;
    ColorValue fill;
    const char16_t *letter;
    ColorValue letterColor;
    const char *scrollName;
    // What a screen reader adds to the letter: the channel's name.
    const char16_t *channel;
};
constexpr std::array<Band, 3> Bands {{
    {"Picture1", 0x000000FF, u"Ｒ", 0x00FFFFFF, "Scroll_Red", u"赤"},
    {"Picture2", 0x0000FF00, u"Ｇ", 0x00000000, "Scroll_Green", u"緑"},
    {"Picture3", 0x00FF0000, u"Ｂ", 0x00FFFFFF, "Scroll_Blue", u"青"},
}};

QRect toPixels(const TwipsRect &r)
{
    return QRect(Twips::toPixelsX(r.left), Twips::toPixelsY(r.top), Twips::toPixelsX(r.width),
                 Twips::toPixelsY(r.height));
}

QWidget *makeLine(QWidget *parent, const char *name, int topTwips, ColorValue colour)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QLatin1String(name));
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, toQColor(colour));
    line->setPalette(pal);
    line->setGeometry(0, Twips::toPixelsY(topTwips), Twips::toPixelsX(ClientWidth), 1);
    return line;
}

QAction *makeAction(QObject *parent, const char *name, const QString &text)
{
    auto *action = new QAction(text, parent);
    action->setObjectName(QLatin1String(name));
    return action;
}

// Runs a job once, when the program is idle after a window's first paint: the window's first
// exposure paints it, and a zero timer started then runs after that paint has been flushed.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *window, std::function<void()> job)
        : QObject(window)
        , m_window(window)
        , m_job(std::move(job))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && m_window->windowHandle()) {
            m_window->removeEventFilter(this);
            m_window->windowHandle()->installEventFilter(this);
        } else if (watched == m_window->windowHandle() && event->type() == QEvent::Expose
                   && m_window->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_job();
                deleteLater();
            });
        }
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_job;
};

} // namespace

frmMain::frmMain(const QString &ownFolder, QWidget *parent)
    : QMainWindow(parent)
    , m_folder(ownFolder.isEmpty() ? AppInfo::executableFolder() : ownFolder)
    , m_records(new RecordList(this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(Images::application());
    // Fixed border: a close button and the system menu, no minimise or maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    createActions();
    createMenus();
    createControls();
    setTabOrder();
    // A fixed border: the window manager offers no resizing (and frames it accordingly).
    setFixedSize(sizeHint());
    Load();
    // The pick's overlay is made once, off the path of the first paint, and kept hidden; what
    // each pick of this desktop needs is readied then too.
    new AfterFirstPaint(this, [this] {
        captureOverlay();
        FrozenScreen::prepare();
    });
    // A menu that closes as it starts the capture command is still to be painted over.
    for (QObject *user : m_editCapture->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(user)) {
            ScreenPaint::followPopup(menu);
            connect(menu, &QMenu::aboutToHide, this, [this] {
                m_menuClosing = true;
                QTimer::singleShot(0, this, [this] { m_menuClosing = false; });
            });
        }
    }
}

frmCapture &frmMain::captureOverlay()
{
    if (!m_capture) {
        m_capture = std::make_unique<frmCapture>();
        m_capture->prepare();
        connect(m_capture.get(), &frmCapture::picked, this,
                [this](ColorValue colour) { applyColour(colour, BarOrder::BlueGreenRed); });
    }
    return *m_capture;
}

frmMain::~frmMain() = default;

void frmMain::createActions()
{
    m_fileRecordClear = makeAction(this, "mnu_file_recordclear", QStringLiteral(u"履歴ｸﾘｱ(&C)"));
    m_fileEnd = makeAction(this, "mnu_file_end", QStringLiteral(u"終了(&E)"));
    m_viewFront = makeAction(this, "mnu_view_front", QStringLiteral(u"常に手前に表示(&F)"));
    m_viewFront->setCheckable(true);
    m_editCapture = makeAction(this, "mnu_edit_capture", QStringLiteral(u"画面上の色を取得(&C)"));
    m_editCapture->setToolTip(QStringLiteral(u"画面上の色を取得します"));
    m_editSelect = makeAction(this, "mnu_edit_select", QStringLiteral(u"ﾀﾞｲｱﾛｸﾞで色を選択(&D)"));
    m_editSelect->setToolTip(QStringLiteral(u"ﾀﾞｲｱﾛｸﾞで色を選択します"));
    m_editCopy = makeAction(this, "mnu_edit_copy", QStringLiteral(u"ｺﾋﾟｰ(&C)"));
    m_editCopy->setToolTip(QStringLiteral(u"ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします"));
    // A toolbar button has no access key: the screen reader names it by the command alone.
    m_editCapture->setIconText(QStringLiteral(u"画面上の色を取得"));
    m_editSelect->setIconText(QStringLiteral(u"ﾀﾞｲｱﾛｸﾞで色を選択"));
    m_editCopy->setIconText(QStringLiteral(u"ｺﾋﾟｰ"));
    m_editCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    m_editAutoCopy = makeAction(this, "mnu_edit_autocopy", QStringLiteral(u"自動的にｺﾋﾟｰする(&A)"));
    m_editAutoCopy->setCheckable(true);
    m_helpHelp = makeAction(this, "mnu_help_help", QStringLiteral(u"ReadMeを表示(&R)"));

    // A check item flips its own mark before triggered() arrives.
    connect(m_fileRecordClear, &QAction::triggered, this, &frmMain::mnu_file_recordclear_Click);
    connect(m_fileEnd, &QAction::triggered, this, &frmMain::mnu_file_end_Click);
    connect(m_viewFront, &QAction::triggered, this, &frmMain::mnu_view_front_Click);
    connect(m_editCapture, &QAction::triggered, this, &frmMain::mnu_edit_capture_Click);
    connect(m_editSelect, &QAction::triggered, this, &frmMain::mnu_edit_select_Click);
    connect(m_editCopy, &QAction::triggered, this, &frmMain::mnu_edit_copy_Click);
    connect(m_editAutoCopy, &QAction::triggered, this, &frmMain::mnu_edit_autocopy_Click);
    connect(m_helpHelp, &QAction::triggered, this, &frmMain::mnu_help_help_Click);
}

void frmMain::createMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral(u"ﾌｧｲﾙ(&F)"));
    file->setObjectName(QStringLiteral("mnu_file"));
    file->addAction(m_fileRecordClear);
    file->addSeparator()->setObjectName(QStringLiteral("mnu_file_null1"));
    file->addAction(m_fileEnd);

    QMenu *view = menuBar()->addMenu(QStringLiteral(u"表示(&V)"));
    view->setObjectName(QStringLiteral("mnu_view"));
    view->addAction(m_viewFront);

    QMenu *edit = menuBar()->addMenu(QStringLiteral(u"編集(&E)"));
    edit->setObjectName(QStringLiteral("mnu_edit"));
    edit->addAction(m_editCapture);
    edit->addAction(m_editSelect);
    edit->addSeparator()->setObjectName(QStringLiteral("mnu_edit_null1"));
    edit->addAction(m_editCopy);
    edit->addSeparator()->setObjectName(QStringLiteral("mnu_edit_null2"));
    edit->addAction(m_editAutoCopy);

    QMenu *help = menuBar()->addMenu(QStringLiteral(u"ﾍﾙﾌﾟ(&H)"));
    help->setObjectName(QStringLiteral("mnu_help"));
    help->addAction(m_helpHelp);
}

void frmMain::createControls()
{
    // The client area is one flat surface in the current colour.
    m_client = new PictureBox(this);
    m_client->setObjectName(QStringLiteral("client"));
    m_client->setFrameStyle(QFrame::NoFrame);
    m_client->setFocusPolicy(Qt::NoFocus);
    // To a screen reader the surface is what holds the controls, no picture of its own.
    m_client->setAccessibleRole(QAccessible::Client);
    m_client->setFixedSize(Twips::toPixelsX(ClientWidth), Twips::toPixelsY(ClientHeight));
    setCentralWidget(m_client);

    makeLine(m_client, "Line4", Line4Top, Line4Color);
    makeLine(m_client, "Line3", Line3Top, Line3Color);

    m_toolbar1 = new QToolBar(m_client);
    m_toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar1->setGeometry(toPixels(Toolbar1Rect));
    m_toolbar1->setMovable(false);
    m_toolbar1->setFloatable(false);
    m_toolbar1->setIconSize(QSize(16, 16));
    m_toolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar1->setAutoFillBackground(true);
    m_toolbar1->setFocusPolicy(Qt::NoFocus);
    const auto addGap = [this](const char *name) {
        auto *gap = new QWidget(m_toolbar1);
        gap->setObjectName(QLatin1String(name));
        gap->setFixedSize(ToolbarGapWidth, ToolButtonSize.height());
        m_toolbar1->addWidget(gap);
    };
    const auto addButton = [this](QAction *action, const char *key, int picture) {
        action->setIcon(Images::toolbarIcon(picture));
        m_toolbar1->addAction(action);
        QWidget *button = m_toolbar1->widgetForAction(action);
        button->setObjectName(QLatin1String(key));
        button->setFixedSize(ToolButtonSize);
    };
    addGap("gap1");
    addButton(m_editCapture, "capture", 1);
    addButton(m_editSelect, "select", 2);
    addGap("gap2");
    addButton(m_editCopy, "copy", 3);
    addGap("gap3");
    for (QAction *action : {m_editCapture, m_editSelect, m_editCopy})
        action->setIconVisibleInMenu(false);

    m_toolPicture = new PictureBox(m_toolbar1);
    m_toolPicture->setObjectName(QStringLiteral("ToolPicture"));
    m_toolPicture->setGeometry(toPixels(ToolPictureRect));

    m_toolbar2 = new QToolBar(m_client);
    m_toolbar2->setObjectName(QStringLiteral("Toolbar2"));
    m_toolbar2->setGeometry(toPixels(Toolbar2Rect));
    m_toolbar2->setMovable(false);
    m_toolbar2->setFloatable(false);
    m_toolbar2->setAutoFillBackground(true);
    m_toolbar2->setFocusPolicy(Qt::NoFocus);
    for (int index = 1; index <= RecordList::Count; ++index) {
        auto *swatch = new PictureBox(m_toolbar2);
        swatch->setObjectName(QStringLiteral("picRecord%1").arg(index));
        TwipsRect r = FirstRecordRect;
        r.left += RecordPitch * (index - 1);
        swatch->setGeometry(toPixels(r));
        swatch->setPressable(true);
        connect(swatch, &PictureBox::clicked, this, [this, index] { picRecord_Click(index); });
        m_picRecord[static_cast<std::size_t>(index - 1)] = swatch;
        updateRecordView(index);
    }
    connect(m_records, &RecordList::recordChanged, this, &frmMain::updateRecordView);

    const QFont letterFont = Fonts::pGothic(LetterFontPoints, true);
    std::array<QScrollBar *, 3> bars {};
    for (std::size_t i = 0; i < Bands.size(); ++i) {
        auto *band = new PictureBox(m_client);
        band->setObjectName(QLatin1String(Bands[i].name));
        band->setGeometry(toPixels(BandRects[i]));
        band->setFillColor(Bands[i].fill);
        band->setAccessibleRole(QAccessible::Grouping);
        const QString channel = QString::fromUtf16(Bands[i].channel);
        band->setAccessibleName(QString::fromUtf16(Bands[i].letter));
        band->setAccessibleDescription(channel);
        m_bands[i] = band;
        const QPoint inside(PictureBox::BorderWidth, PictureBox::BorderWidth);

        auto *letter = new QLabel(QString::fromUtf16(Bands[i].letter), band);
        letter->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        letter->setFont(letterFont);
        letter->setGeometry(toPixels(LetterRect).translated(inside));
        QPalette pal = letter->palette();
        pal.setColor(QPalette::WindowText, toQColor(Bands[i].letterColor));
        letter->setPalette(pal);

        auto *bar = new ColorScrollBar(band);
        bar->setObjectName(QLatin1String(Bands[i].scrollName));
        bar->setGeometry(toPixels(ScrollRect).translated(inside));
        bar->setRange(0, 255);
        bar->setSingleStep(1);
        bar->setPageStep(16);
        // The colour follows a dragged thumb only when it is let go.
        bar->setTracking(false);
        bar->setFocusPolicy(Qt::StrongFocus);
        // The letter names the bar, as a label names the control it is the buddy of.
        letter->setBuddy(bar);
        bar->setAccessibleDescription(channel);
        // A focused band hands its bar the keys that move it, and the focus with them.
        band->setKeyTarget(bar);
        bars[i] = bar;
    }
    m_scrollRed = bars[0];
    m_scrollGreen = bars[1];
    m_scrollBlue = bars[2];
    connect(m_scrollRed, &QScrollBar::valueChanged, this, &frmMain::Scroll_Red_Change);
    connect(m_scrollGreen, &QScrollBar::valueChanged, this, &frmMain::Scroll_Green_Change);
    connect(m_scrollBlue, &QScrollBar::valueChanged, this, &frmMain::Scroll_Blue_Change);

    m_sbar = new PanelStatusBar(m_client);
    m_sbar->setObjectName(QStringLiteral("SBar"));
    m_sbar->setGeometry(toPixels(SBarRect));
    m_sbar->setPanelWidths(Twips::toPixelsX(Panel1Width), Twips::toPixelsX(Panel2Width));
    m_sbar->setFocusPolicy(Qt::NoFocus);
    m_sbar->setAutoFillBackground(true);

    m_toolbar1->raise();
    m_toolbar2->raise();
}

void frmMain::setTabOrder()
{
    // The keyboard walks the bands first, then the swatches.
    QList<QWidget *> order {m_bands[0], m_scrollRed,  m_bands[1],   m_scrollGreen,
                            m_bands[2], m_scrollBlue, m_toolPicture};
    for (PictureBox *swatch : m_picRecord)
        order.append(swatch);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The window opens with the focus on the first of them.
    m_bands[0]->setFocus(Qt::OtherFocusReason);
}

void frmMain::Load()
{
    setWindowTitle(QStringLiteral(u"ソメトリ v%1.%2.%3")
                       .arg(AppInfo::versionMajor())
                       .arg(AppInfo::versionMinor())
                       .arg(AppInfo::versionRevision()));
    const StoredSettings stored = SettingsFile::load(SettingsFile::settingsPath(m_folder));

    // The window opens where it was left, on whichever monitor that was, or centred on the
    // primary monitor.
    WindowPlace::Screen screen {{}, Twips::perPixelX(), Twips::perPixelY()};
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        screen.monitors.append(primary->geometry());
    for (const QScreen *other : QGuiApplication::screens()) {
        if (other != QGuiApplication::primaryScreen())
            screen.monitors.append(other->geometry());
    }
    // No monitor known (every output off): Qt's one screen has no size, so the display's whole
    // area serves as the one monitor.
    if (std::all_of(screen.monitors.cbegin(), screen.monitors.cend(),
                    [](const QRect &monitor) { return monitor.isEmpty(); })) {
        if (const QRect whole = DisplayAccess::wholeScreen(); !whole.isEmpty())
            screen.monitors = {whole};
    }
    // Not shown yet, the window has no frame of its own to measure; ask for the one it will get.
    m_expectedFrame = FrameMargins::expected(this);
    const QSize outer = frameGeometry().size().grownBy(m_expectedFrame);
    const WindowPlace::Place storedPlace {stored.left, stored.top};
    if (WindowPlace::keepsStored(storedPlace, outer, m_expectedFrame.top(), screen))
        moveToTwips(storedPlace.top, storedPlace.left);
    else
        CenterWindow(WindowPlace::centred(outer, screen));

    m_scrollRed->setValue(stored.red);
    m_scrollGreen->setValue(stored.green);
    m_scrollBlue->setValue(stored.blue);
    m_viewFront->setChecked(stored.windowFront);
    m_editAutoCopy->setChecked(stored.autoCopy);
    for (int index = 1; index <= RecordList::Count; ++index)
        m_records->SetRecord(index, stored.records[static_cast<std::size_t>(index - 1)]);

    ApplyWindowFront();
    ColorChange();
}

void frmMain::CenterWindow(const WindowPlace::Place &place)
{
    moveToTwips(place.top, place.left);
}

void frmMain::moveToTwips(qint32 top, qint32 left)
{
    const QPoint place(Twips::toPixelsX(left), Twips::toPixelsY(top));
    // The place is the frame's, as the save reads it. Where Qt knows the frame already (on
    // Windows, from the window's styles), QWidget::move() places the frame itself. Before the
    // window manager has framed the window (X11) Qt knows none and move() places the client,
    // so the frame it will get is stepped over.
    const bool frameKnown = windowHandle() && geometry().topLeft() != pos();
    if (windowHandle() && !frameKnown)
        move(place + QPoint(m_expectedFrame.left(), m_expectedFrame.top()));
    else
        move(place);
}

PictureBox *frmMain::picRecord(int index) const
{
    Q_ASSERT(index >= 1 && index <= RecordList::Count);
    return m_picRecord[static_cast<std::size_t>(index - 1)];
}

void frmMain::ColorChange()
{
    const int red = m_scrollRed->value();
    const int green = m_scrollGreen->value();
    const int blue = m_scrollBlue->value();
    const ColorValue colour = MakeColor(red, green, blue);
    m_client->setFillColor(colour);
    m_toolPicture->setFillColor(colour);
    const QString rgb = RgbText(red, green, blue);
    m_toolPicture->setAccessibleName(rgb);
    m_sbar->setPanelText(1, rgb);
    const QString hex = HexText(red, green, blue);
    m_sbar->setPanelText(2, hex);
    if (m_editAutoCopy->isChecked()) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(hex);
    }
}

void frmMain::applyColour(ColorValue colour, BarOrder order)
{
    const ColorParts parts = SplitColor(colour);
    const auto set = [](QScrollBar *bar, int component) {
        bar->setValue(static_cast<qint16>(component));
    };
    if (order == BarOrder::RedGreenBlue) {
        set(m_scrollRed, parts.red);
        set(m_scrollGreen, parts.green);
        set(m_scrollBlue, parts.blue);
    } else {
        set(m_scrollBlue, parts.blue);
        set(m_scrollGreen, parts.green);
        set(m_scrollRed, parts.red);
    }
    ColorChange();
}

void frmMain::Scroll_Red_Change()
{
    ColorChange();
}

void frmMain::Scroll_Green_Change()
{
    ColorChange();
}

void frmMain::Scroll_Blue_Change()
{
    ColorChange();
}

void frmMain::updateRecordView(int index)
{
    PictureBox *swatch = picRecord(index);
    swatch->setFillColor(m_records->GetRecord(index));
    swatch->setToolTip(m_records->tooltipText(index));
    // A screen reader tells the ten apart by their place, newest first, then says the colour
    // the tooltip shows.
    swatch->setAccessibleName(QStringLiteral(u"履歴 %1 ").arg(index)
                              + m_records->tooltipText(index));
}

void frmMain::picRecord_Click(int index)
{
    applyColour(m_records->GetRecord(index), BarOrder::RedGreenBlue);
}

void frmMain::mnu_file_recordclear_Click()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral(u"履歴ｸﾘｱ-確認"),
                    QStringLiteral(u"履歴をｸﾘｱしても宜しいですか？"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    if (box.exec() == QMessageBox::Yes)
        m_records->ClearRecords();
}

void frmMain::mnu_file_end_Click()
{
    // As the close box: closing saves, and the program ends with its last window.
    close();
}

void frmMain::mnu_view_front_Click()
{
    ApplyWindowFront();
}

// What went wrong when the desktop gave no picture of its screen, and what the user can do;
// empty when the user chose it.
static QString captureFailureText(FrozenScreen::Failure failure)
{
    using Failure = FrozenScreen::Failure;
    switch (failure) {
    case Failure::Unsupported:
        return QStringLiteral(u"このﾃﾞｽｸﾄｯﾌﾟには画面を読み取る手段がありません。\n"
                              u"xdg-desktop-portal と、このﾃﾞｽｸﾄｯﾌﾟ用のﾊﾞｯｸｴﾝﾄﾞ"
                              u"(xdg-desktop-portal-gnome、-kde、-wlr など)を入れてください。");
    case Failure::Refused:
        return QStringLiteral(u"ﾃﾞｽｸﾄｯﾌﾟが画面の読み取りを断ったか、画面を写せませんでした。\n"
                              u"ｽｸﾘｰﾝｼｮｯﾄを許可していない場合は、ﾃﾞｽｸﾄｯﾌﾟの設定で許可してから"
                              u"もう一度お試しください。");
    case Failure::Undelivered:
        return QStringLiteral(u"ﾃﾞｽｸﾄｯﾌﾟが画面の写しを渡さずに要求を終えました。\n"
                              u"KDE Plasma では、ﾎｰﾑに「ﾋﾟｸﾁｬ」ﾌｫﾙﾀﾞ(XDG_PICTURES_DIR)が無いと"
                              u"こうなります。そのﾌｫﾙﾀﾞを作るか、ｲﾝｽﾄｰﾙした dapplewick を"
                              u"お使いください。");
    case Failure::NoAnswer:
        return QStringLiteral(u"ﾃﾞｽｸﾄｯﾌﾟが画面の読み取りの要求に応えませんでした。\n"
                              u"しばらくしてから、もう一度お試しください。");
    case Failure::Unreadable:
        return QStringLiteral(u"ﾃﾞｽｸﾄｯﾌﾟから受け取った画面の写しを読めませんでした。");
    case Failure::Partial:
        return QStringLiteral(u"ﾃﾞｽｸﾄｯﾌﾟから受け取った画面の写しは、画面の一部しか"
                              u"写していませんでした。\nもう一度お試しください。");
    case Failure::None:
    case Failure::Cancelled:
        break;
    }
    return {};
}

void frmMain::mnu_edit_capture_Click()
{
    // One pick at a time: the portal's answer may take a while, with the event loop running.
    if (m_capturing)
        return;
    m_capturing = true;
    // The overlay must cover the window, so the window leaves the top layer meanwhile: before
    // the overlay shows where the layer would cover it, else once its picture is on the
    // screen, off the way to it (the window manager's answer costs round trips there) and
    // with nothing restacked before the screen is frozen.
    const bool leaveFront = m_viewFront->isChecked();
    if (leaveFront && !Stacking::overlayStaysAbove())
        Stacking::setAboveOthers(this, false);
    // The screen shows the window without the menu that started this (its repaints drawn
    // by the server) before it is frozen, the main window still on it.
    ScreenPaint::settle(this, std::exchange(m_menuClosing, false));
    std::unique_ptr<FrozenScreen> frozen = FrozenScreen::create();
    const bool taken = frozen->take();
    if (m_ended) {
        // The program was closed while the desktop took its time; nothing more to do.
        return;
    }
    if (taken) {
        // The places in the window's own logical pixels, from its inside's device corner; the
        // status texts as far as the bar reaches (the second panel runs past its edge).
        const QPoint sbar = m_sbar->mapTo(this, QPoint(0, 0));
        const ReadoutPlaces places {
            QRect(m_toolPicture->mapTo(this, QPoint(0, 0)), m_toolPicture->size()),
            (m_sbar->textRect(1) & m_sbar->rect()).translated(sbar),
            (m_sbar->textRect(2) & m_sbar->rect()).translated(sbar), m_sbar->panel(1)->font(),
            DeviceGeometry::origin(this)};
        if (leaveFront && Stacking::overlayStaysAbove()) {
            // The first thing the overlay's loop does; a pick already ended keeps the layer.
            QTimer::singleShot(0, this, [this] {
                if (m_capturing)
                    Stacking::setAboveOthers(this, false);
            });
        }
        captureOverlay().exec(places, std::move(frozen));
    } else {
        const QString reason = captureFailureText(frozen->failure());
        frozen.reset();
        // A wait the user cancelled needs no word.
        if (!reason.isEmpty())
            QMessageBox::critical(this, QStringLiteral(u"画面上の色を取得"), reason,
                                  QMessageBox::Ok);
    }
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    ApplyWindowFront();
    m_capturing = false;
}

void frmMain::mnu_edit_select_Click()
{
    clsCommonDialog dialog;
    dialog.setHwndOwner(winId());
    dialog.setCancelError(clsCommonDialog::TruthTrue);
    dialog.ShowColor();
    if (dialog.Cancel() == clsCommonDialog::TruthTrue)
        return;
    // Only a dialog that was shown and confirmed gives a colour; otherwise keep ours.
    if (dialog.APIReturn() != 1)
        return;
    applyColour(dialog.Color(), BarOrder::RedGreenBlue);
}

void frmMain::mnu_edit_copy_Click()
{
    const QString hex
        = HexText(m_scrollRed->value(), m_scrollGreen->value(), m_scrollBlue->value());
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(hex);
    // The swatch's fill, not a colour composed afresh, is what the history compares.
    m_records->AddRecord(m_toolPicture->fillColor());
}

void frmMain::mnu_edit_autocopy_Click()
{
    // The check mark has already flipped; the next refresh reads it.
}

void frmMain::mnu_help_help_Click()
{
    const QString path = Shell::readmePath(m_folder);
    if (Shell::isOrdinaryFile(path)) {
        Shell::openDocument(path, m_folder);
        return;
    }
    QMessageBox::critical(this, QStringLiteral(u"ﾍﾙﾌﾟ"), QStringLiteral(u"ReadMeが存在しません。"),
                          QMessageBox::Ok);
}

void frmMain::ApplyWindowFront()
{
    Stacking::setAboveOthers(this, m_viewFront->isChecked());
}

void frmMain::WriteSettings()
{
    // Both ways of ending come here; the file is written once.
    if (m_ended)
        return;
    m_ended = true;
    StoredSettings values;
    // Whole twips, as the file keeps them; the file's text form writes a place above or left
    // of the screen as 0.
    const QPoint place = frameGeometry().topLeft();
    values.top = Twips::fromPixelsY(place.y());
    values.left = Twips::fromPixelsX(place.x());
    values.red = static_cast<qint16>(m_scrollRed->value());
    values.green = static_cast<qint16>(m_scrollGreen->value());
    values.blue = static_cast<qint16>(m_scrollBlue->value());
    values.windowFront = m_viewFront->isChecked();
    values.autoCopy = m_editAutoCopy->isChecked();
    for (int index = 1; index <= RecordList::Count; ++index)
        values.records[static_cast<std::size_t>(index - 1)] = m_records->GetRecord(index);
    SettingsFile::WriteSettings(SettingsFile::settingsPath(m_folder), values);
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // Leave the above-all layer first; the check mark (and so the stored option) stays.
    Stacking::setAboveOthers(this, false);
    WriteSettings();
    event->accept();
    // Ended from outside (a logout, a signal) while a box, the colour dialog or a pick is
    // open: that goes too, so the program ends as it would from the window itself.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this)
        modal->close();
}
