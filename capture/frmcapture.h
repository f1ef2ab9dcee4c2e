#pragma once

#include "colour/colorvalue.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

class FrozenScreen;
class Magnifier;
class QEventLoop;
class QFrame;
class QLabel;

// The overlay of a screen pick: covers every monitor with the screen frozen as it was when
// the pick began, lays a live swatch and readout over the main window's swatch and status
// bar, and hands on the colour under the pipette at a left press. Any press, or Escape,
// closes it. The frozen screen shows and reads the picture; the overlay only places its
// controls and follows the pointer, in device pixels.
// Where the readout goes, in logical pixels of the screen: over the main window's swatch (its
// frame included) and over its two status texts, in their font.
struct ReadoutPlaces
{
    QRect swatch;
    QRect rgbText;
    QRect hexText;
    QFont font;
};

class frmCapture : public QWidget
{
    Q_OBJECT
public:
    // frozen: the screen, already taken; the overlay holds it until it closes and then gives
    // it back.
    frmCapture(const ReadoutPlaces &places, std::unique_ptr<FrozenScreen> frozen);
    // The same with a picture taken by the caller, at device resolution with its device
    // pixel ratio set.
    frmCapture(const ReadoutPlaces &places, const QImage &picture);
    ~frmCapture() override;

    // Runs the load step, shows the overlay modally and returns once it has closed:
    // 1 when a colour was picked, 0 otherwise.
    int exec();

    QFrame *PicCapture() const { return m_picCapture; }
    QLabel *labRGB() const { return m_labRGB; }
    QLabel *labHEX() const { return m_labHEX; }
    Magnifier *magnifier() const { return m_magnifier; }

Q_SIGNALS:
    // A left press: the colour under the pointer, emitted before the overlay closes.
    void picked(ColorValue colour);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QList<QWidget *> readoutControls() const;
    void Form_Load();
    void Form_Unload();
    void ShowPointColor(const QPoint &devicePosition);
    // Where the pointer of this event is, in device pixels of the virtual screen.
    QPoint devicePosition(const QMouseEvent *event) const;
    // The frozen picture's colour at a device position, -1 where it has no pixel.
    ColorValue pointColor(const QPoint &devicePosition) const;
    // A left press there: emits the colour (black where the picture has no pixel).
    void pick(const QPoint &devicePosition);
    // The pointer's device position: where the last move or key left it, or asked afresh.
    QPoint pointerNow() const;
    QRect monitorAt(const QPoint &devicePosition) const;

    ReadoutPlaces m_places;
    std::unique_ptr<FrozenScreen> m_frozen;
    QFrame *m_picCapture = nullptr;
    QLabel *m_labRGB = nullptr;
    QLabel *m_labHEX = nullptr;
    Magnifier *m_magnifier = nullptr;
    // Continue a label where the frozen text beneath reaches further; null where it does not.
    QWidget *m_labRGBCover = nullptr;
    QWidget *m_labHEXCover = nullptr;
    QList<QRect> m_monitors;
    std::optional<QPoint> m_pointer;
    QEventLoop *m_loop = nullptr;
    int m_result = 0;
};
