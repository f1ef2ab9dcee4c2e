#pragma once

#include "colour/colorvalue.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <memory>

class QEventLoop;
class QFrame;
class QLabel;
class ScreenPixmap;

// The full-screen overlay of a screen pick: shows the screen frozen as it was when the
// overlay was made, lays a live swatch and readout over the main window's swatch and
// status bar, and hands on the colour under the pipette at a left press. Any press, or
// Escape, closes it.
//
// On X11 the frozen picture stays on the server: the screen is copied into a pixmap there,
// which is the overlay's background, so the server draws the picture itself and Qt never
// paints (nor keeps a buffer for) the full-screen window; the readout reads single pixels of
// that pixmap, and the swatch and labels are small windows of their own inside the overlay.
// Without X11, and whenever a picture is given, the picture is an image in this process.
class frmCapture : public QWidget
{
    Q_OBJECT
public:
    // toolPictureRect: the main window's swatch on the screen, frame included, and
    // sbarRect: its status bar, both in logical pixels. snapshot: a frozen picture to show
    // instead of grabbing the primary screen (at the screen's device resolution, with its
    // device pixel ratio set); a null image grabs the screen in the load step (on the X
    // server where there is one).
    frmCapture(const QRect &toolPictureRect, const QRect &sbarRect, const QImage &snapshot = {});
    ~frmCapture() override;

    // Runs the load step, shows the overlay modally and returns once it has closed:
    // 1 when a colour was picked, 0 otherwise.
    int exec();

    // The frozen picture while the overlay is open, when it is held in this process; null
    // before the load step, after the overlay has closed, and throughout when the picture is
    // on the X server (see onServer()).
    const QImage &snapshot() const { return m_snapshot; }
    // True when the picture is kept on the X server: no picture was given and X11 is there.
    bool onServer() const { return m_onServer; }

    QFrame *PicCapture() const { return m_picCapture; }
    QLabel *labRGB() const { return m_labRGB; }
    QLabel *labHEX() const { return m_labHEX; }

Q_SIGNALS:
    // A left press: the colour under the pointer, emitted before the overlay closes.
    void picked(ColorValue colour);

protected:
    QPaintEngine *paintEngine() const override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QList<QWidget *> readoutControls() const;
    void Form_Load();
    void Form_Unload();
    void ShowPointColor(qreal x, qreal y);
    // The frozen picture's colour at a position in the overlay, -1 where it has no pixel.
    ColorValue pointColor(qreal x, qreal y) const;

    QRect m_toolPictureRect;
    QRect m_sbarRect;
    QImage m_injected;
    QImage m_snapshot;
    bool m_onServer = false;
    std::unique_ptr<ScreenPixmap> m_frozen;
    QFrame *m_picCapture = nullptr;
    QLabel *m_labRGB = nullptr;
    QLabel *m_labHEX = nullptr;
    QEventLoop *m_loop = nullptr;
    int m_result = 0;
};
