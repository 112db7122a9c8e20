#include "WebPFrame.h"

#include "JpegPlanes.h"

#include <webp/encode.h>

#include <algorithm>
#include <cstring>

namespace {

// Qt's plugin's quality, 75, at method 2 instead of its 4, about three times faster. One
// segment, one quantizer for the whole picture: with the four that libwebp picks by content,
// white boxes came out of method 2 with faint traces of what lay around them. Sizes and
// quality against the plugin's are in bench/README.md.
constexpr float webpQuality = 75.f;
constexpr int webpMethod = 2;
constexpr int webpSegments = 1;

int appendTo(const uint8_t *data, size_t size, const WebPPicture *picture)
{
    static_cast<QByteArray *>(picture->custom_ptr)->append(reinterpret_cast<const char *>(data), int(size));
    return 1;
}

// The planes of picture, in a WebPPicture that owns them; false when they cannot be had. The
// WebPPicture is initialised in any case, so that freeing it is safe.
bool convert(const QImage &picture, WebPPicture &planes)
{
    if (!WebPPictureInit(&planes) || picture.isNull()) {
        return false;
    }
    planes.width = picture.width();
    planes.height = picture.height();
    const bool alpha = picture.hasAlphaChannel();
    // Straight from Qt's 32-bit pixels, which lie in memory as B, G, R, A on this byte order.
    const QImage pixels = picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "32-bit pixels are read as bytes B, G, R, A");
    return alpha ? WebPPictureImportBGRA(&planes, pixels.constBits(), pixels.bytesPerLine())
                 : WebPPictureImportBGRX(&planes, pixels.constBits(), pixels.bytesPerLine());
}

// The JPEG's planes in a WebPPicture that owns them, which is initialised in any case.
bool decode(const JpegPlanes &jpeg, WebPPicture &planes)
{
    if (!WebPPictureInit(&planes) || jpeg.isNull()) {
        return false;
    }
    planes.width = jpeg.size().width();
    planes.height = jpeg.size().height();
    return WebPPictureAlloc(&planes) && jpeg.read(planes.y, planes.y_stride, planes.u, planes.v, planes.uv_stride);
}

// White in the planes' values.
constexpr uint8_t whiteLuma = 235;
constexpr uint8_t neutralChroma = 128;

// A chroma sample of which `marked` of the `pixels` it stands for turn white.
uint8_t whitenedChroma(uint8_t chroma, int marked, int pixels)
{
    return uint8_t((marked * neutralChroma + (pixels - marked) * chroma + pixels / 2) / pixels);
}

void copyRows(const uint8_t *from, int fromStride, uint8_t *to, int toStride, int width, int rows)
{
    for (int row = 0; row < rows; ++row) {
        std::memcpy(to + row * toStride, from + row * fromStride, static_cast<size_t>(width));
    }
}

} // namespace

void WebPFrame::PictureDeleter::operator()(WebPPicture *picture) const
{
    WebPPictureFree(picture);
    delete picture;
}

WebPFrame::WebPFrame(const QImage &picture)
    : m_planes(new WebPPicture())
{
    if (!convert(picture, *m_planes)) {
        m_planes.reset();
    }
}

WebPFrame::WebPFrame(const JpegPlanes &jpeg)
    : m_planes(new WebPPicture())
{
    if (!decode(jpeg, *m_planes)) {
        m_planes.reset();
    }
}

WebPFrame::~WebPFrame() = default;

bool WebPFrame::isNull() const
{
    return !m_planes;
}

QSize WebPFrame::size() const
{
    return m_planes ? QSize(m_planes->width, m_planes->height) : QSize();
}

bool WebPFrame::replace(const QImage &part, const QPoint &at)
{
    if (!m_planes || part.isNull() || at.x() % 2 != 0 || at.y() % 2 != 0 ||
        !QRect(QPoint(0, 0), size()).contains(QRect(at, part.size()))) {
        return false;
    }
    // Converted as the whole picture was, for the planes to read as if it had been painted then.
    const QImage pixels = m_planes->a ? part.convertToFormat(QImage::Format_ARGB32) : part;
    WebPFrame converted(pixels);
    if (converted.isNull()) {
        return false;
    }
    const WebPPicture &from = *converted.m_planes;
    WebPPicture &to = *m_planes;
    const int x = at.x();
    const int y = at.y();
    copyRows(from.y, from.y_stride, to.y + y * to.y_stride + x, to.y_stride, from.width, from.height);
    const int chromaWidth = (from.width + 1) / 2;
    const int chromaRows = (from.height + 1) / 2;
    copyRows(from.u, from.uv_stride, to.u + y / 2 * to.uv_stride + x / 2, to.uv_stride, chromaWidth, chromaRows);
    copyRows(from.v, from.uv_stride, to.v + y / 2 * to.uv_stride + x / 2, to.uv_stride, chromaWidth, chromaRows);
    if (to.a && from.a) {
        copyRows(from.a, from.a_stride, to.a + y * to.a_stride + x, to.a_stride, from.width, from.height);
    }
    return true;
}

bool WebPFrame::whiten(const QImage &marks, const QPoint &at)
{
    if (!m_planes || marks.isNull() || at.x() % 2 != 0 || at.y() % 2 != 0 ||
        !QRect(QPoint(0, 0), size()).contains(QRect(at, marks.size()))) {
        return false;
    }
    const QImage grey = marks.convertToFormat(QImage::Format_Grayscale8);
    WebPPicture &to = *m_planes;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *mark = grey.constScanLine(y);
        uint8_t *luma = to.y + (at.y() + y) * to.y_stride + at.x();
        uint8_t *alpha = to.a ? to.a + (at.y() + y) * to.a_stride + at.x() : nullptr;
        for (int x = 0; x < grey.width(); ++x) {
            if (mark[x]) {
                luma[x] = whiteLuma;
                if (alpha) {
                    alpha[x] = 255;
                }
            }
        }
    }
    // A chroma sample stands for the pixels of its two-by-two square that lie in the frame.
    for (int y = 0; y < grey.height(); y += 2) {
        const int rows = std::min(2, grey.height() - y);
        const int pixelRows = std::min(2, to.height - (at.y() + y));
        for (int x = 0; x < grey.width(); x += 2) {
            const int columns = std::min(2, grey.width() - x);
            const int pixelColumns = std::min(2, to.width - (at.x() + x));
            int marked = 0;
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column) {
                    marked += grey.constScanLine(y + row)[x + column] ? 1 : 0;
                }
            }
            if (marked > 0) {
                const int offset = (at.y() + y) / 2 * to.uv_stride + (at.x() + x) / 2;
                to.u[offset] = whitenedChroma(to.u[offset], marked, pixelRows * pixelColumns);
                to.v[offset] = whitenedChroma(to.v[offset], marked, pixelRows * pixelColumns);
            }
        }
    }
    return true;
}

QByteArray WebPFrame::encoded()
{
    WebPConfig config;
    if (!m_planes || !WebPConfigInit(&config)) {
        return QByteArray();
    }
    config.quality = webpQuality;
    config.method = webpMethod;
    config.segments = webpSegments;
    config.thread_level = 1;
    QByteArray bytes;
    m_planes->writer = appendTo;
    m_planes->custom_ptr = &bytes;
    const bool encoded = WebPEncode(&config, m_planes.get());
    m_planes->custom_ptr = nullptr;
    return encoded ? bytes : QByteArray();
}
