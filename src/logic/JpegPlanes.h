#pragma once

#include <QSize>
#include <QString>

#include <cstdint>

// The colour planes of a JPEG file as it stores them, read without turning them into red, green
// and blue: luma at full size and the two chroma planes at half width and height, as cameras
// write most photos, or luma alone. Those are the planes that lossy WebP codes: a 12-megapixel
// photo read this way costs about a third of a decoding to colours and their conversion back.
class JpegPlanes {
public:
    static constexpr qint64 largestPicture = 100'000'000;

    // Reads the header only; isNull() when the file is not a JPEG of that kind, is damaged
    // before its first pixel, or has more than largestPicture pixels.
    explicit JpegPlanes(const QString &path);

    bool isNull() const;
    QSize size() const;
    // Decodes the file into the planes given: luma of size(), chroma of half its size rounded
    // up, with the values that video and WebP use (luma 16 to 235, chroma 16 to 240, where JPEG
    // uses all of 0 to 255); a picture without chroma gets neutral chroma. False when the file
    // turns out damaged or no longer the picture its header was, whatever the planes then hold.
    bool read(uint8_t *luma, int lumaStride, uint8_t *blue, uint8_t *red, int chromaStride) const;

private:
    QString m_path;
    QSize m_size;
    bool m_grey = false;
};
