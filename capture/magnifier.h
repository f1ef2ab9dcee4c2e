#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

// The pick's magnifier: the frozen pixels around the pointer, each drawn as a block of device
// pixels with a thin grid between them and the centre one outlined, beside the pointer and
// never over the pixel it points at.
class Magnifier : public QWidget
{
    Q_OBJECT
public:
    // Pixels shown across and down; the centre one is the pointer's.
    static constexpr int Span = 15;
    static constexpr int Centre = Span / 2;
    // Each pixel's block, and the grid line between blocks, in device pixels.
    static constexpr int Block = 8;
    static constexpr int GridLine = 1;
    // The whole picture, grid lines round the outside included, in device pixels.
    static constexpr int DeviceSize = Span * (Block + GridLine) + GridLine;
    // Between the pointer's pixel and the nearest edge of the magnifier, in device pixels:
    // clear of the pipette's picture, which lies below and right of its tip.
    static constexpr int Gap = 20;

    explicit Magnifier(QWidget *overlay);

    // The pixels around the pointer (Span x Span, transparent where the picture has none)
    // at pointer, a device position in the overlay, on monitor (device pixels in the
    // overlay): placed right of and below the pointer, or left of or above it where that
    // would leave the monitor, and shown.
    void showAround(const QImage &pixels, const QPoint &pointer, const QRect &monitor);

    // Where the magnifier goes for a pointer on a monitor, in device pixels of the overlay.
    static QRect placement(const QPoint &pointer, const QRect &monitor);
    // The device rectangle of one pixel's block inside the magnifier.
    static QRect blockRect(int column, int row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_canvas;
    QRect m_devicePlace;
};
