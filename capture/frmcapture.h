#pragma once

#include "capture/magnifier.h"
#include "colour/colorvalue.h"
#include "platform/screen/frozenscreen.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class OverlaySurface;
class QEventLoop;

// Where the readout goes: over the main window's swatch (its frame included) and over its two
// status texts, in their font. The places are in the window's logical pixels from its inside's
// top-left corner, which stands at windowOrigin, in device pixels of the virtual screen.
struct ReadoutPlaces
{
    QRect swatch;
    QRect rgbText;
    QRect hexText;
    QFont font;
    QPoint windowOrigin;
};

// The overlay of a screen pick: covers every monitor with the screen frozen as it was when
// the pick began, draws a live swatch and readout over the main window's swatch and status
// texts and a magnifier beside the pointer, and hands on the colour under the pipette at a
// left press. Any press, or Escape, closes it. One window, made once and hidden between
// picks; it draws everything itself, in device pixels, with no window of its own for any part.
// Places of what it draws are in the overlay's device pixels, positions in the picture (the
// readout's, a pick's) in the picture's; they differ where the picture is finer than the
// screen, output by output (FrozenScreen::regions()), and then the keys reach every device
// pixel of each block and step from one output's pixels on into the next one's.
class frmCapture : public QWidget
{
    Q_OBJECT
public:
    // One part of the readout as it is drawn: its place in device pixels of the overlay, the
    // caption of a label, the fill of the swatch.
    struct Part
    {
        QRect place;
        QString text;
        QColor fill;
        QImage picture;
    };

    frmCapture();
    ~frmCapture() override;

    // Makes the native window and readies it, hidden, for a pick over every monitor: placed
    // there and its pointer's picture made, which the first pick would otherwise wait for.
    void prepare();

    // Runs the load step, shows the overlay modally and returns once it has closed:
    // 1 when a colour was picked, 0 otherwise. frozen: the screen, already taken; the overlay
    // holds it until it closes and then gives it back.
    int exec(const ReadoutPlaces &places, std::unique_ptr<FrozenScreen> frozen);

    const Part &PicCapture() const { return m_picCapture; }
    const Part &labRGB() const { return m_labRGB; }
    const Part &labHEX() const { return m_labHEX; }
    // The magnifier's place in device pixels of the overlay (null until the first move) and
    // what it shows there.
    QRect magnifierPlace() const { return m_magnifierPlace; }
    QImage magnifierPicture() const { return m_magnifierPicture; }

    // The pipette as a screen reader meets it: the object that holds the focus while the
    // overlay is open, named by the readout it last said and valued by that colour (empty and
    // -1 before the first move), at the pixel the readout is of, in logical pixels of the
    // screen.
    QObject *pipette() const { return m_pipette; }
    QString spokenReadout() const { return m_spokenReadout; }
    ColorValue spokenColour() const { return m_spokenColour; }
    QRect pipetteRect() const;

Q_SIGNALS:
    // A left press: the colour under the pointer, emitted before the overlay closes.
    void picked(ColorValue colour);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void Form_Unload();
    // The end of a pick: the close step, the overlay hidden.
    void finish();
    void ShowPointColor(const QPoint &devicePosition);
    // Where the pointer of this event is, in pixels of the screen the overlay is drawn on.
    QPoint screenPosition(const QMouseEvent *event) const;
    // The picture's device pixel a pointer at a screen position stands for: the one the
    // keyboard chose in that screen pixel's block, else the block's top-left one.
    QPoint devicePosition(const QPoint &screenPosition) const;
    // The top-left device pixel of a screen pixel's block, at the scale of its output.
    QPoint blockCorner(const QPoint &screenPosition) const;
    // The screen pixel whose block holds a device pixel of the picture.
    QPoint screenPixel(const QPoint &devicePosition) const;
    // The output's region that holds a screen pixel, or a device pixel of the picture; off
    // every output, the nearest.
    const FrozenScreen::Region &regionOnScreen(const QPoint &screenPosition) const;
    const FrozenScreen::Region &regionInPicture(const QPoint &devicePosition) const;
    // Where an arrow key's step takes the readout from a device pixel: across an output's
    // edge into the output beyond, at an edge with nothing beyond no further.
    QPoint stepped(const QPoint &from, const QPoint &move) const;
    // The screen's pixels under a rectangle of them: at a scale above 1 one device pixel of
    // each block, as the overlay shows it.
    QImage shownPixels(const QRect &screenArea) const;
    // A left press there: emits the colour the readout shows for that pixel.
    void pick(const QPoint &devicePosition);
    // The pointer's device position: where the last move or key left it, or asked afresh.
    QPoint pointerNow() const;
    QRect monitorAt(const QPoint &screenPosition) const;

    // A place of the main window in pixels of the overlay's screen: the pixels it fills.
    QRect devicePlace(const QRect &windowPlace) const;
    void drawParts();
    void drawPart(Part &part, const QRect &windowPlace, const QImage &beneath);
    // Puts what changed on the screen: the parts when the colour changed, and the magnifier
    // where it was and is.
    void present(const QRect &oldMagnifier, bool readoutChanged);
    void presentAll();
    void putReadout();
    QRect logicalCover(const QRect &device) const;
    // The readout reaches a screen reader once the pipette rests a moment, or at the latest
    // a while into a sweep: the latest colour, at a pace a listener can follow.
    void speakLater();
    void speakReadout();
    void focusPipette();

    ReadoutPlaces m_places;
    std::unique_ptr<FrozenScreen> m_frozen;
    std::unique_ptr<OverlaySurface> m_surface;
    // True while the windowing system draws the picture and the parts go through m_surface.
    bool m_direct = false;
    qreal m_ratio = 1.0;
    // Where the picture's device pixels stand, output by output, on the overlay's screen
    // (from its top-left corner, m_screenOrigin); one to one when a single region at scale 1.
    QList<FrozenScreen::Region> m_regions;
    bool m_oneToOne = true;
    QPoint m_screenOrigin;
    Part m_picCapture;
    Part m_labRGB;
    Part m_labHEX;
    // The frozen pixels under the three parts, for what their pictures do not cover wholly.
    QImage m_beneath;
    QRect m_beneathPlace;
    Magnifier m_magnifier;
    QRect m_magnifierPlace;
    QImage m_magnifierPicture;
    QList<QRect> m_monitors;
    // The device pixel of the picture the readout shows and a pick takes.
    std::optional<QPoint> m_pointer;
    // Screen pixels the keys moved the pointer to whose moves have not come back yet; those
    // moves are the keys', not the user's.
    QList<QPoint> m_warps;
    QEventLoop *m_loop = nullptr;
    int m_result = 0;
    QObject *m_pipette = nullptr;
    QString m_spokenReadout;
    ColorValue m_spokenColour = -1;
    QTimer m_speakTimer;
    // Since the first change that has not been said yet.
    QElapsedTimer m_unspokenSince;
};
