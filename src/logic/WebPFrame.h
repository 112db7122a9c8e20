#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>

#include <memory>

class JpegPlanes;
struct WebPPicture;

// A picture in the colour planes that lossy WebP codes (luma and quarter-size chroma, and
// alpha when the picture has it), ready to encode. Converting a 12-megapixel photo to them
// costs some 40 ms, a sixth of its encoding, and needs no face: a masking converts the picture
// while the service searches, then converts again only the pixels that its boxes cover.
class WebPFrame {
public:
    // Null when the picture is null or the planes cannot be had.
    explicit WebPFrame(const QImage &picture);
    // The JPEG's own planes, decoded without a detour through colours; null when they cannot be
    // read.
    explicit WebPFrame(const JpegPlanes &jpeg);
    ~WebPFrame();
    WebPFrame(const WebPFrame &) = delete;
    WebPFrame &operator=(const WebPFrame &) = delete;

    bool isNull() const;
    QSize size() const;
    // Replaces the pixels under part, placed at `at` (even coordinates, so that the quarter-size
    // chroma of part covers its own pixels only), with part's own; false when part does not lie
    // within the frame there or `at` is odd.
    bool replace(const QImage &part, const QPoint &at);
    // Turns opaque white the pixels that `marks`, placed at `at` (even coordinates), has in any
    // colour but black; a chroma sample that such pixels share with others is whitened by their
    // share. False when marks do not lie within the frame there or `at` is odd.
    bool whiten(const QImage &marks, const QPoint &at);
    // The lossy WebP file: quality 75, method 2, one segment; empty when it cannot be encoded.
    // Like the encoder, it may change the colour of pixels that alpha hides entirely.
    QByteArray encoded();

private:
    struct PictureDeleter {
        void operator()(WebPPicture *picture) const;
    };
    std::unique_ptr<WebPPicture, PictureDeleter> m_planes;
};
