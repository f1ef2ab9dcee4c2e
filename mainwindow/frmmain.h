#pragma once

#include "colour/colorvalue.h"
#include "colour/recordlist.h"
#include "mainwindow/windowplace.h"

#include <QMainWindow>

#include <array>
#include <memory>

class PanelStatusBar;
class frmCapture;
class PictureBox;
class QAction;
class QLabel;
class QMenu;
class QScrollBar;
class QToolBar;

// The main window. The three scroll bars are the one store of the current colour;
// ColorChange() derives every view of it from them.
class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    // The order in which a chosen colour is written into the bars.
    enum class BarOrder { RedGreenBlue, BlueGreenRed };

    // ownFolder is where the settings file and the readme are looked for; by
    // default the executable's folder.
    explicit frmMain(const QString &ownFolder = QString(), QWidget *parent = nullptr);
    ~frmMain() override;

    void ColorChange();

    // Splits a chosen colour into the bars in the given order, then refreshes.
    void applyColour(ColorValue colour, BarOrder order);

    // Saves the settings; only the first call of a run writes (every way of ending comes here).
    void WriteSettings();

    QScrollBar *Scroll_Red() const { return m_scrollRed; }
    QScrollBar *Scroll_Green() const { return m_scrollGreen; }
    QScrollBar *Scroll_Blue() const { return m_scrollBlue; }
    PictureBox *ToolPicture() const { return m_toolPicture; }
    PictureBox *picRecord(int index) const;
    PanelStatusBar *SBar() const { return m_sbar; }
    QToolBar *Toolbar1() const { return m_toolbar1; }
    QToolBar *Toolbar2() const { return m_toolbar2; }
    RecordList *records() const { return m_records; }

    QAction *mnu_file_recordclear() const { return m_fileRecordClear; }
    QAction *mnu_file_end() const { return m_fileEnd; }
    QAction *mnu_view_front() const { return m_viewFront; }
    QAction *mnu_edit_capture() const { return m_editCapture; }
    QAction *mnu_edit_select() const { return m_editSelect; }
    QAction *mnu_edit_copy() const { return m_editCopy; }
    QAction *mnu_edit_autocopy() const { return m_editAutoCopy; }
    QAction *mnu_help_help() const { return m_helpHelp; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createControls();
    void setTabOrder();
    void Load();
    void CenterWindow(const WindowPlace::Place &place);
    void moveToTwips(qint32 top, qint32 left);
    // The pick's overlay, made on first need.
    frmCapture &captureOverlay();

    void Scroll_Red_Change();
    void Scroll_Green_Change();
    void Scroll_Blue_Change();
    void picRecord_Click(int index);

    void mnu_file_recordclear_Click();
    void mnu_file_end_Click();
    void mnu_view_front_Click();
    void mnu_edit_capture_Click();
    void mnu_edit_select_Click();
    void mnu_edit_copy_Click();
    void mnu_edit_autocopy_Click();
    void mnu_help_help_Click();

    void ApplyWindowFront();
    void updateRecordView(int index);

    QString m_folder;
    // The window manager's frame, as announced before the first show.
    QMargins m_expectedFrame;
    bool m_ended = false;
    bool m_capturing = false;
    // A menu of the capture command is closing in this very event.
    bool m_menuClosing = false;
    std::unique_ptr<frmCapture> m_capture;

    PictureBox *m_client = nullptr;
    QToolBar *m_toolbar1 = nullptr;
    QToolBar *m_toolbar2 = nullptr;
    PictureBox *m_toolPicture = nullptr;
    std::array<PictureBox *, RecordList::Count> m_picRecord {};
    std::array<PictureBox *, 3> m_bands {};
    QScrollBar *m_scrollRed = nullptr;
    QScrollBar *m_scrollGreen = nullptr;
    QScrollBar *m_scrollBlue = nullptr;
    PanelStatusBar *m_sbar = nullptr;
    RecordList *m_records = nullptr;

    QAction *m_fileRecordClear = nullptr;
    QAction *m_fileEnd = nullptr;
    QAction *m_viewFront = nullptr;
    QAction *m_editCapture = nullptr;
    QAction *m_editSelect = nullptr;
    QAction *m_editCopy = nullptr;
    QAction *m_editAutoCopy = nullptr;
    QAction *m_helpHelp = nullptr;
};
