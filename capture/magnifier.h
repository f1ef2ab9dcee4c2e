#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>

#include <optional>

// The pick's magnifier: the frozen pixels around the pointer, each drawn as a block of whole
// device pixels with a thin grid between them and the centre one outlined, over the centre
// pixel's hex text. Its size is in logical pixels, so it looks the same at every scale; it is
// drawn in device pixels, so that each block is one pixel of the picture exactly.
class Magnifier
{
public:
    // Pixels shown across and down; the centre one is the pointer's.
    static constexpr int Span = 15;
    static constexpr int Centre = Span / 2;
    // In logical pixels: each pixel's block, the hex text's strip below the blocks, and the
    // space between the pointer's pixel and the magnifier (clear of the pipette's picture,
    // which lies below and right of its tip).
    static constexpr int LogicalBlock = 8;
    static constexpr int LogicalTextHeight = 17;
    static constexpr int LogicalGap = 20;

    explicit Magnifier(qreal devicePixelRatio = 1.0, const QFont &font = QFont());

    // In device pixels: a block, a grid line, the space to the pointer, the whole picture.
    int block() const { return m_block; }
    int gridLine() const { return m_gridLine; }
    int gap() const { return m_gap; }
    QSize deviceSize() const { return m_size; }
    // The device rectangle of one pixel's block, and of the hex text, inside the picture.
    QRect blockRect(int column, int row) const;
    QRect textRect() const;

    // Where the magnifier goes for a pointer (device pixels), on the monitor it is on: right
    // of and below it where it fits, else left of or above it, never over the pointer's pixel
    // nor over any of avoid; where nothing fits beside them, anywhere on the monitor clear of
    // the pointer's pixel.
    QRect placement(const QPoint &pointer, const QRect &monitor,
                    const QList<QRect> &avoid = {}) const;

    // The picture for the pixels around the pointer (Span x Span, transparent where the
    // frozen picture has none), at device resolution (its device pixel ratio is 1).
    QImage render(const QImage &pixels) const;

    // The centre pixel's text, as the main window's hex text prints it (black's where the
    // picture has no pixel, as the readout shows it).
    static QString hexText(std::optional<QRgb> pixel);

private:
    int m_block = LogicalBlock;
    int m_gridLine = 1;
    int m_gap = LogicalGap;
    int m_textHeight = LogicalTextHeight;
    QSize m_size;
    qreal m_ratio = 1.0;
    QFont m_font;
};
