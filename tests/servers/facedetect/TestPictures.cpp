/*
 * Supplies test inputs: fixed paths to photographs under system documentation folders, with
 * hand-marked face boxes looked up by those paths. It also encodes pictures to JPEG and PNG
 * through an in-memory buffer, paints a noisy gradient picture, and builds byte headers that
 * announce a size with no image data after them. facesOf compares the path string exactly, so
 * callers pass the string that a path function returned.
 */
#include "TestPictures.h"

#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>

namespace {

const QString kOpenCvDoc = QStringLiteral("/usr/share/doc/opencv-doc/");

QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

QByteArray bigEndian16(int value)
{
    QByteArray bytes(2, '\0');
    // Only the low 16 bits are written, high byte first, the order in which a JPEG frame header
    // stores sizes.
    qToBigEndian(static_cast<quint16>(value), bytes.data());
    return bytes;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

QString TestPictures::portraitOfMan()
{
    return kOpenCvDoc + QStringLiteral("opencv4/html/227943776_1.jpg");
}

QString TestPictures::portraitOfBeard()
{
    return kOpenCvDoc + QStringLiteral("opencv4/html/230501201_1.jpg");
}

QString TestPictures::graceHopper()
{
    return QStringLiteral("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg");
}

QString TestPictures::threeFaces()
{
    return kOpenCvDoc + QStringLiteral("opencv4/html/example.jpg");
}

QString TestPictures::bird()
{
    return kOpenCvDoc + QStringLiteral("examples/hfs/data/000.jpg");
}

QString TestPictures::building()
{
    return kOpenCvDoc + QStringLiteral("examples/data/building.jpg");
}

TestPictures::Faces TestPictures::facesOf(const QString &path)
{
    if (path == portraitOfMan()) {
        // A QRect built from two points includes both corners, so this box is 141 by 169 pixels.
        return {QRect(QPoint(155, 100), QPoint(295, 268))};
    }
    if (path == portraitOfBeard()) {
        return {QRect(QPoint(200, 210), QPoint(480, 585))};
    }
    if (path == graceHopper()) {
        return {QRect(QPoint(165, 150), QPoint(350, 310))};
    }
    if (path == threeFaces()) {
        return {QRect(QPoint(50, 145), QPoint(340, 520)), QRect(QPoint(435, 150), QPoint(720, 520)),
                QRect(QPoint(815, 150), QPoint(1115, 525))};
    }
    // Any other path, the faceless pictures included, gives no boxes.
    return {};
}

QImage TestPictures::read(const QString &path)
{
    return QImage(path);
}

QByteArray TestPictures::jpeg(const QImage &picture)
{
    return encoded(picture, "JPG");
}

QByteArray TestPictures::png(const QImage &picture)
{
    return encoded(picture, "PNG");
}

QImage TestPictures::noiseAndGradients(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0.0, QColor(200, 120, 60));
    gradient.setColorAt(0.5, QColor(40, 160, 200));
    gradient.setColorAt(1.0, QColor(230, 220, 90));
    painter.fillRect(picture.rect(), gradient);
    painter.end();
    // A fixed seed makes the noise the same on each run, so results that depend on this picture
    // repeat.
    QRandomGenerator noise(20240611);
    for (int y = 0; y < height; ++y) {
        // In Format_RGB32 each pixel is one QRgb, so a scan line reads as an array of width
        // pixels.
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // bounded excludes its upper end, so shifts run from -40 to 40. All three channels of
            // a pixel share one shift, and qBound keeps each channel within 0 to 255.
            const int shift = noise.bounded(-40, 41);
            line[x] = qRgb(qBound(0, qRed(line[x]) + shift, 255), qBound(0, qGreen(line[x]) + shift, 255),
                           qBound(0, qBlue(line[x]) + shift, 255));
        }
    }
    return picture;
}

// Height comes before width, two bytes each, high byte first.
QByteArray TestPictures::jpegHeader(int width, int height)
{
    // Start of image, then a baseline frame header: precision, height, width, three components.
    QByteArray bytes = QByteArray::fromHex("ffd8ffc00011") + QByteArray(1, '\x08') + bigEndian16(height) +
                       bigEndian16(width) + QByteArray::fromHex("03012200021101031101");
    return bytes;
}

// Width and height take four bytes each, high byte first, as the IHDR chunk stores them.
QByteArray TestPictures::pngHeader(int width, int height)
{
    // Signature, then the IHDR chunk: 8-bit RGB; its CRC is not checked before the size is.
    return QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + bigEndian32(static_cast<quint32>(width)) +
           bigEndian32(static_cast<quint32>(height)) + QByteArray::fromHex("0802000000") + QByteArray(4, '\0');
}
