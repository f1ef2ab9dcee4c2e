/*
 * Runs libdeflate once over the whole zlib stream, with the lines' size as the output limit, and
 * sorts its result into three answers.
 */
#include "platform/screen/pnginflate_p.h"

#include <libdeflate.h>

#include <memory>

namespace PngInflate {

Inflated inflateLines(const QByteArray &stream, uchar *out, qint64 bytes)
{
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor *)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater)
        return Inflated::Otherwise;
    size_t made = 0;
    switch (libdeflate_zlib_decompress(inflater.get(), stream.constData(), size_t(stream.size()),
                                       out, size_t(bytes), &made)) {
    case LIBDEFLATE_SUCCESS:
        // Given made, libdeflate counts a short output as success too: 3 bytes where a 1x1 RGB
        // picture needs 4 come out as Otherwise.
        return qint64(made) == bytes ? Inflated::Whole : Inflated::Otherwise;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return Inflated::TooLong;
    default:
        return Inflated::Otherwise;
    }
}

} // namespace PngInflate
