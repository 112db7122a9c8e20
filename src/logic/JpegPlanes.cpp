#include "JpegPlanes.h"

#include <QFile>

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

// libjpeg reports a fatal error through error_exit, which must not return: it jumps back to
// where the work started. Its warnings are about corrupt data that it decodes anyway.
struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    bool damaged = false;
};

void escape(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Errors *>(info->err)->escape, 1);
}

void noteMessage(j_common_ptr info, int level)
{
    if (level < 0) {
        reinterpret_cast<Errors *>(info->err)->damaged = true;
    }
}

// An open file, closed however the reading ends.
struct File {
    explicit File(const QString &path)
        : handle(std::fopen(QFile::encodeName(path).constData(), "rb"))
    {
    }
    ~File()
    {
        if (handle) {
            std::fclose(handle);
        }
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    FILE *handle;
};

// Runs work on a decompressor reading file; false when libjpeg fails, warns of damage, or work
// says so. Nothing that work keeps on the stack may need a destructor: a failure jumps out of it.
template <typename Work> bool decompressed(FILE *file, Work &&work)
{
    if (!file) {
        return false;
    }
    Errors errors;
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = escape;
    errors.manager.emit_message = noteMessage;
    if (setjmp(errors.escape) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    const bool done = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && work(info);
    jpeg_destroy_decompress(&info);
    return done && !errors.damaged;
}

bool isYuv420(const jpeg_decompress_struct &info)
{
    const jpeg_component_info *const c = info.comp_info;
    return info.jpeg_color_space == JCS_YCbCr && info.num_components == 3 && c[0].h_samp_factor == 2 &&
           c[0].v_samp_factor == 2 && c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 && c[2].h_samp_factor == 1 &&
           c[2].v_samp_factor == 1;
}

bool isGrey(const jpeg_decompress_struct &info)
{
    return info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1;
}

QSize sizeOf(const jpeg_decompress_struct &info)
{
    const qint64 pixels = qint64(info.image_width) * info.image_height;
    if (pixels <= 0 || pixels > JpegPlanes::largestPicture) {
        return QSize();
    }
    return QSize(int(info.image_width), int(info.image_height));
}

// JPEG's full range to the video range: luma 0..255 to 16..235, chroma to 16..240 about 128,
// in 16-bit fixed point, rounded.
void toVideoLuma(const uint8_t *from, uint8_t *to, int count)
{
    for (int i = 0; i < count; ++i) {
        to[i] = uint8_t((from[i] * 56284u + 1081344u) >> 16);
    }
}

void toVideoChroma(const uint8_t *from, uint8_t *to, int count)
{
    for (int i = 0; i < count; ++i) {
        to[i] = uint8_t((from[i] * 57570u + 1052416u) >> 16);
    }
}

// Rows as libjpeg hands them over: whole blocks wide, and some blocks more to fill the last group
// of blocks that it decodes together; one band of block rows high, which is at most 32 rows.
struct Band {
    explicit Band(int width)
        : stride(((width + 31) & ~31) + 64)
        , rows(3 * 32 * size_t(stride))
    {
        for (int component = 0; component < 3; ++component) {
            for (int row = 0; row < 32; ++row) {
                pointers[component][row] = rows.data() + (component * 32 + row) * size_t(stride);
            }
            planes[component] = pointers[component];
        }
    }
    int stride;
    std::vector<JSAMPLE> rows;
    JSAMPROW pointers[3][32];
    JSAMPARRAY planes[3];
};

} // namespace

JpegPlanes::JpegPlanes(const QString &path)
    : m_path(path)
{
    const File file(path);
    QSize size;
    bool grey = false;
    const bool suits = decompressed(file.handle, [&size, &grey](jpeg_decompress_struct &info) {
        size = sizeOf(info);
        grey = isGrey(info);
        return !size.isEmpty() && (grey || isYuv420(info));
    });
    if (suits) {
        m_size = size;
        m_grey = grey;
    }
}

bool JpegPlanes::isNull() const
{
    return m_size.isEmpty();
}

QSize JpegPlanes::size() const
{
    return m_size;
}

bool JpegPlanes::read(uint8_t *luma, int lumaStride, uint8_t *blue, uint8_t *red, int chromaStride) const
{
    if (isNull()) {
        return false;
    }
    const int width = m_size.width();
    const int height = m_size.height();
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    if (m_grey) {
        for (int row = 0; row < chromaHeight; ++row) {
            std::memset(blue + row * chromaStride, 128, size_t(chromaWidth));
            std::memset(red + row * chromaStride, 128, size_t(chromaWidth));
        }
    }
    Band band(width);
    const File file(m_path);
    const QSize expected = m_size;
    const bool grey = m_grey;
    return decompressed(file.handle, [&](jpeg_decompress_struct &info) {
        if (sizeOf(info) != expected || isGrey(info) != grey || (!grey && !isYuv420(info))) {
            return false;
        }
        info.raw_data_out = TRUE;
        jpeg_start_decompress(&info);
        const int bandRows = info.max_v_samp_factor * DCTSIZE;
        while (info.output_scanline < info.output_height) {
            const int top = int(info.output_scanline);
            if (jpeg_read_raw_data(&info, band.planes, JDIMENSION(bandRows)) == 0) {
                return false;
            }
            const int lumaRows = std::min(bandRows, height - top);
            for (int row = 0; row < lumaRows; ++row) {
                toVideoLuma(band.pointers[0][row], luma + (top + row) * lumaStride, width);
            }
            if (!grey) {
                const int chromaTop = top / 2;
                const int chromaRows = std::min(bandRows / 2, chromaHeight - chromaTop);
                for (int row = 0; row < chromaRows; ++row) {
                    toVideoChroma(band.pointers[1][row], blue + (chromaTop + row) * chromaStride, chromaWidth);
                    toVideoChroma(band.pointers[2][row], red + (chromaTop + row) * chromaStride, chromaWidth);
                }
            }
        }
        jpeg_finish_decompress(&info);
        return true;
    });
}
