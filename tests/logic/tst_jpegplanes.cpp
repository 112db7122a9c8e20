// A JPEG's own planes, read for its WebP copy: the luma and chroma that its colours give, from
// baseline, progressive and grey files of any size; every other kind of file refused at its
// header, and damage found while reading reported.
#include "JpegFile.h"
#include "JpegPlanes.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace {

// Smooth colours kept well inside the range, so that no colour of the decoded picture is
// clipped and its luma and chroma can be compared with the planes.
QImage smoothPicture(const QSize &size)
{
    // Format_RGB32 takes a qRgb straight from setPixel. Red stays in 68..188, green in 78..178 and
    // blue in 60..180. At (0, 0), for example, the colour is 128, 178, 120.
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int red = int(128 + 60 * std::sin(x * 0.11 + y * 0.05));
            const int green = int(128 + 50 * std::cos(x * 0.07 - y * 0.09));
            const int blue = int(120 + 60 * std::sin(y * 0.13));
            picture.setPixel(x, y, qRgb(red, green, blue));
        }
    }
    return picture;
}

// JPEG codings that Qt's writer does not make.
enum class Coding { Chroma444, Chroma422, Rgb, Cmyk };

// Encodes the picture with libjpeg into memory, under one of the codings above, for files the
// reader must refuse. libjpeg's standard error manager is used, so an encoding error ends the
// process rather than returning.
QByteArray libjpegJpeg(const QImage &picture, Coding coding)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates and grows the buffer itself. After jpeg_finish_compress, buffer and
    // size hold the whole file.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    const bool cmyk = coding == Coding::Cmyk;
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so it must come after it is set. RGB input gets a
    // YCbCr file with luma sampled 2×2, which puts chroma at quarter size, and CMYK input gets a
    // CMYK file. jpeg_set_colorspace then turns the RGB case into a file stored as red, green and
    // blue.
    jpeg_set_defaults(&info);
    if (coding == Coding::Rgb) {
        jpeg_set_colorspace(&info, JCS_RGB);
    }
    // Only the first component's factors change. With YCbCr, 2×1 leaves chroma at half width and
    // full height and 1×1 leaves it at full size, so neither gives the quarter size that the
    // chroma planes have.
    info.comp_info[0].h_samp_factor = coding == Coding::Chroma444 ? 1 : 2;
    info.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    // Rows must match input_components byte for byte. RGB888 gives three bytes per pixel in red,
    // green, blue order, and RGBX8888 gives four, which are read here as C, M, Y and K.
    const QImage rgb = picture.convertToFormat(cmyk ? QImage::Format_RGBX8888 : QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        // jpeg_write_scanlines takes non-const rows but only reads them.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(y));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Copied while the buffer still exists, since destroying the compressor leaves a jpeg_mem_dest
    // buffer for the caller to free.
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), int(size));
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// The first frame header's height and width set to another size.
QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    // Needs a baseline frame header (marker FF C0). After the marker come two length bytes and one
    // precision byte, then height and width as big-endian 16-bit numbers. For example, 20000 is
    // written as 0x4E then 0x20.
    const int frame = jpeg.indexOf("\xFF\xC0");
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xFF);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xFF);
    return jpeg;
}

// Buffers for JpegPlanes::read whose strides are wider than the rows: luma by 3 bytes and chroma
// by 5. A reader that ignored the stride would shift its rows and fail the comparisons. Chroma is
// ceil(w/2) by ceil(h/2), so for 63×47 the luma is 66×47 bytes and each chroma plane is 37×24 =
// 888 bytes.
struct Planes {
    explicit Planes(const QSize &size)
        : lumaStride(size.width() + 3)
        , chromaStride((size.width() + 1) / 2 + 5)
        , luma(size_t(lumaStride) * size.height())
        , blue(size_t(chromaStride) * ((size.height() + 1) / 2))
        , red(blue.size())
    {
    }
    // Both chroma planes share chromaStride, and the result is whatever read reports.
    bool readFrom(const JpegPlanes &jpeg)
    {
        return jpeg.read(luma.data(), lumaStride, blue.data(), red.data(), chromaStride);
    }
    int lumaStride;
    int chromaStride;
    std::vector<uint8_t> luma;
    std::vector<uint8_t> blue;
    // Sized from blue. This works because members are initialised in declaration order and blue is
    // declared first.
    std::vector<uint8_t> red;
};

// The video-range luma and chroma of a colour (ITU-R BT.601), unrounded.
double lumaOf(QRgb c)
{
    // The luma coefficients sum to 219 and each chroma's sum to 0. White gives 235, black gives
    // 16, and any grey gives chroma 128.
    return 16 + (65.481 * qRed(c) + 128.553 * qGreen(c) + 24.966 * qBlue(c)) / 255;
}

double blueOf(QRgb c)
{
    return 128 + (-37.797 * qRed(c) - 74.203 * qGreen(c) + 112.0 * qBlue(c)) / 255;
}

double redOf(QRgb c)
{
    return 128 + (112.0 * qRed(c) - 93.786 * qGreen(c) - 18.214 * qBlue(c)) / 255;
}

} // namespace

class TestJpegPlanes : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function, including each data row.
    void init() { QVERIFY(m_folder.isValid()); }

    // Sizes cover whole 16-pixel blocks (64×48), odd sides, sides that end inside a block (37×21)
    // and a single pixel, along with progressive and grey files.
    void readsThePlanesOfTheDecodedColours_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("progressive");
        QTest::newRow("colour") << QSize(64, 48) << false << false;
        QTest::newRow("colour, odd sides") << QSize(63, 47) << false << false;
        QTest::newRow("colour, not whole blocks") << QSize(37, 21) << false << false;
        QTest::newRow("colour, one pixel") << QSize(1, 1) << false << false;
        QTest::newRow("colour, progressive") << QSize(63, 47) << false << true;
        QTest::newRow("grey") << QSize(64, 48) << true << false;
        QTest::newRow("grey, odd sides, progressive") << QSize(33, 17) << true << true;
    }

    void readsThePlanesOfTheDecodedColours()
    {
        QFETCH(QSize, size);
        QFETCH(bool, grey);
        QFETCH(bool, progressive);
        QImage picture = smoothPicture(size);
        // A grey picture decodes to grey colours, so the chroma reference below is 128 everywhere
        // and the planes must hold that neutral value.
        if (grey) {
            picture = picture.convertToFormat(QImage::Format_Grayscale8);
        }
        // Quality 100 keeps the encoding close to the picture. The file is then read twice, by
        // JpegPlanes and by Qt's own reader, and the two results are compared.
        const QString path = written(QStringLiteral("picture.jpg"), JpegFile::of(picture, 100, progressive));
        const JpegPlanes jpeg(path);
        QVERIFY(!jpeg.isNull());
        QCOMPARE(jpeg.size(), size);
        Planes planes(size);
        QVERIFY(planes.readFrom(jpeg));

        // The colours that a decoding gives, and the planes they come from, agree up to the
        // rounding of the colours; the chroma, stored at quarter size, up to that of its
        // smoothing over four pixels.
        const QImage decoded = QImage(path).convertToFormat(QImage::Format_RGB32);
        double worstLuma = 0;
        double worstChroma = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const double stored = planes.luma[size_t(y) * planes.lumaStride + x];
                worstLuma = std::max(worstLuma, std::abs(stored - lumaOf(decoded.pixel(x, y))));
            }
        }
        // Each chroma sample covers a 2×2 square, and at odd sides the last squares reach past the
        // picture, so only pixels inside are averaged. For 63×47 the sample at (31, 23) covers
        // only pixel (62, 46). A square's top-left pixel is always inside, so pixels is never
        // zero.
        for (int y = 0; y < (size.height() + 1) / 2; ++y) {
            for (int x = 0; x < (size.width() + 1) / 2; ++x) {
                double blue = 0;
                double red = 0;
                int pixels = 0;
                for (const QPoint &at : {QPoint(2 * x, 2 * y), QPoint(2 * x + 1, 2 * y), QPoint(2 * x, 2 * y + 1),
                                         QPoint(2 * x + 1, 2 * y + 1)}) {
                    if (decoded.rect().contains(at)) {
                        blue += blueOf(decoded.pixel(at));
                        red += redOf(decoded.pixel(at));
                        ++pixels;
                    }
                }
                const size_t at = size_t(y) * planes.chromaStride + x;
                worstChroma = std::max(worstChroma, std::abs(planes.blue[at] - blue / pixels));
                worstChroma = std::max(worstChroma, std::abs(planes.red[at] - red / pixels));
            }
        }
        // Luma may differ by 2 and chroma by 3, which also absorbs the averaging. The message
        // shows the worst difference found.
        QVERIFY2(worstLuma <= 2.0, qPrintable(QString::number(worstLuma)));
        QVERIFY2(worstChroma <= 3.0, qPrintable(QString::number(worstChroma)));
    }

    // Left half black and right half white, with the edge at column 16 on a block boundary.
    // Full-range 0 and 255 must come out as video-range 16 and 235. Chroma sample 1 covers columns
    // 2–3 and sample 14 covers columns 28–29, both away from the edge, and both must be a neutral
    // 128.
    void fullRangeBecomesVideoRange()
    {
        QImage picture(32, 16, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter(&picture).fillRect(0, 0, 16, 16, Qt::black);
        const JpegPlanes jpeg(written(QStringLiteral("black-white.jpg"), JpegFile::of(picture, 100, false)));
        Planes planes(picture.size());
        QVERIFY(planes.readFrom(jpeg));
        QCOMPARE(int(planes.luma[5 * planes.lumaStride + 3]), 16);
        QCOMPARE(int(planes.luma[5 * planes.lumaStride + 28]), 235);
        QCOMPARE(int(planes.blue[2 * planes.chromaStride + 14]), 128);
        QCOMPARE(int(planes.red[2 * planes.chromaStride + 1]), 128);
    }

    // Every row must be refused as soon as the file is opened, before any read.
    void otherFilesAreRefusedAtTheirHeader_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QImage picture = smoothPicture(QSize(40, 30));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // A baseline file, so withFrameSize and the cut below find its FF C0 marker.
        const QByteArray jpeg = JpegFile::of(picture, 100, false);
        QTest::newRow("PNG") << png;
        QTest::newRow("chroma at full size") << libjpegJpeg(picture, Coding::Chroma444);
        QTest::newRow("chroma at half width only") << libjpegJpeg(picture, Coding::Chroma422);
        QTest::newRow("red, green and blue") << libjpegJpeg(picture, Coding::Rgb);
        QTest::newRow("CMYK") << libjpegJpeg(picture, Coding::Cmyk);
        QTest::newRow("text") << QByteArray("not a picture");
        QTest::newRow("empty") << QByteArray();
        // Keeps the marker and its two length bytes, ending just before the precision and size.
        QTest::newRow("cut in its header") << jpeg.left(jpeg.indexOf("\xFF\xC0") + 4);
        // 20000 × 5001 = 100,020,000 pixels, just over 100 million.
        QTest::newRow("over 100 megapixels") << withFrameSize(jpeg, 20000, 5001);
        QTest::newRow("no pixels") << withFrameSize(jpeg, 0, 30);
    }

    void otherFilesAreRefusedAtTheirHeader()
    {
        QFETCH(QByteArray, content);
        // Every row uses the same name. written truncates, so nothing of an earlier row remains.
        const JpegPlanes jpeg(written(QStringLiteral("other"), content));
        QVERIFY(jpeg.isNull());
        // A null reader has no size, so any buffer size will do, and read must still fail.
        Planes planes(QSize(40, 30));
        QVERIFY(!planes.readFrom(jpeg));
    }

    // Nothing is ever written under this name.
    void aMissingFileIsRefused() { QVERIFY(JpegPlanes(m_folder.filePath(QStringLiteral("missing.jpg"))).isNull()); }

    void damageFoundWhileReadingIsReported_data()
    {
        QTest::addColumn<QByteArray>("later");
        const QByteArray jpeg = JpegFile::of(smoothPicture(QSize(64, 48)), 100, false);
        // Two thirds keeps the header, so only the scan data is cut.
        QTest::newRow("cut in its data") << jpeg.left(jpeg.size() * 2 / 3);
        QTest::newRow("replaced by a picture of another size")
            << JpegFile::of(smoothPicture(QSize(48, 64)), 100, false);
        QTest::newRow("replaced by a grey picture")
            << JpegFile::of(smoothPicture(QSize(64, 48)).convertToFormat(QImage::Format_Grayscale8), 100, false);
        QTest::newRow("replaced by text") << QByteArray("gone");
    }

    // Opening succeeds on a good file, which is then overwritten before read. read must find the
    // change itself rather than rely on what it saw when the file was opened.
    void damageFoundWhileReadingIsReported()
    {
        QFETCH(QByteArray, later);
        const QString path =
            written(QStringLiteral("picture.jpg"), JpegFile::of(smoothPicture(QSize(64, 48)), 100, false));
        const JpegPlanes jpeg(path);
        QVERIFY(!jpeg.isNull());
        written(QStringLiteral("picture.jpg"), later);
        // Sized to the 64×48 that the reader reported when it opened the first file.
        Planes planes(jpeg.size());
        QVERIFY(!planes.readFrom(jpeg));
    }

private:
    // Truncate drops any longer earlier content. The QFile closes when it goes out of scope, so
    // the bytes are on disk when the path is returned.
    QString written(const QString &name, const QByteArray &content)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        return path;
    }

    // One folder for the whole run, with names reused by every test.
    QTemporaryDir m_folder;
};

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestJpegPlanes)
#include "tst_jpegplanes.moc"
