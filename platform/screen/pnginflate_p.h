#pragma once

#include <QByteArray>
#include <QtGlobal>

// The middle step of reading a PNG: its compressed stream inflated into the picture's lines,
// the whole stream at once (libdeflate), never further than those lines.
namespace PngInflate {

enum class Inflated {
    // Exactly the picture's lines.
    Whole,
    // More than the picture's lines: no picture, however a reader might take it.
    TooLong,
    // Anything else (a stream cut short or broken): for Qt to judge.
    Otherwise,
};

// The stream into out, which holds exactly the picture's lines, bytes of them; never more work
// than those lines and the stream's own bytes.
Inflated inflateLines(const QByteArray &stream, uchar *out, qint64 bytes);

} // namespace PngInflate
