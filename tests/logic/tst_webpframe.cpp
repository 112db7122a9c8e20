// A masking's WebP file made from the picture's planes converted before its faces were known,
// then given the boxes' pixels, or with only the boxes' pixels painted: byte for byte the file of
// the painted picture encoded at once. Made from a JPEG's own planes, it shows what the file
// made from the JPEG's colours shows.
#include "JpegPlanes.h"
#include "MaskedPicture.h"
#include "WebPFrame.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

using Faces = QList<QRect>;

// Colours that change from pixel to pixel, so that a chroma sample taken over the wrong
// pixels shows; with alpha, some of the picture fully transparent.
QImage photoLike(const QSize &size, bool alpha)
{
    QImage picture(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int red = int(127 + 120 * std::sin(x * 0.9 + y * 0.3));
            const int green = (x * 7 + y * 13) % 256;
            const int blue = int(127 + 120 * std::cos(x * 0.4 - y * 1.1));
            const int opacity = alpha ? (x < 8 ? 0 : (x * 37 + y * 11) % 256) : 255;
            picture.setPixel(x, y, qRgba(red, green, blue, opacity));
        }
    }
    return picture;
}

// Colours that change slowly, as in a photo, which lossy codings keep closely.
QImage smoothPicture(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            picture.setPixel(x, y,
                             qRgb(int(128 + 90 * std::sin(x * 0.08 + y * 0.03)), int(120 + 80 * std::cos(y * 0.1)),
                                  int(128 + 70 * std::sin(x * 0.05 - y * 0.07))));
        }
    }
    return picture;
}

int colourDistance(QRgb a, QRgb b)
{
    return qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))), qAbs(qBlue(a) - qBlue(b)));
}

// Peak signal to noise of copy against original, over the pixels at least three away from every
// box and its outline.
double psnr(const QImage &copy, const QImage &original, const Faces &faces)
{
    double squares = 0;
    int samples = 0;
    for (int y = 0; y < original.height(); ++y) {
        for (int x = 0; x < original.width(); ++x) {
            const bool nearABox = std::any_of(faces.begin(), faces.end(), [&](const QRect &face) {
                return face.adjusted(-3, -3, 4, 4).contains(x, y);
            });
            if (nearABox) {
                continue;
            }
            const QRgb a = copy.pixel(x, y);
            const QRgb b = original.pixel(x, y);
            for (const int difference : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                squares += difference * difference;
                ++samples;
            }
        }
    }
    return 10 * std::log10(255.0 * 255.0 * samples / std::max(squares, 1.0));
}

} // namespace

class TestWebPFrame : public QObject {
    Q_OBJECT

private slots:
    void convertedAheadEncodesAsThePaintedPicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<Faces>("faces");
        QTest::addColumn<QSize>("convertedSize");
        const QSize even(64, 48);
        const QSize odd(63, 47);
        QTest::newRow("one box") << even << false << Faces{QRect(10, 10, 20, 16)} << even;
        QTest::newRow("odd sides, a box at odd places") << odd << false << Faces{QRect(11, 13, 7, 9)} << odd;
        QTest::newRow("boxes across the edges")
            << odd << false << Faces{QRect(-5, -5, 12, 10), QRect(55, 40, 20, 20)} << odd;
        QTest::newRow("overlapping boxes")
            << even << false << Faces{QRect(9, 9, 21, 21), QRect(25, 19, 20, 21)} << even;
        QTest::newRow("boxes just outside") << odd << false << Faces{QRect(63, 10, 5, 5), QRect(10, -6, 5, 5)} << odd;
        QTest::newRow("no box") << odd << false << Faces{} << odd;
        QTest::newRow("alpha, boxes over clear and see-through parts")
            << odd << true << Faces{QRect(3, 5, 11, 9), QRect(30, 30, 33, 17)} << odd;
        QTest::newRow("planes of another size: converted anew")
            << even << false << Faces{QRect(10, 10, 20, 16)} << QSize(40, 30);
    }

    void convertedAheadEncodesAsThePaintedPicture()
    {
        QFETCH(QSize, size);
        QFETCH(bool, alpha);
        QFETCH(Faces, faces);
        QFETCH(QSize, convertedSize);
        const QImage picture = photoLike(size, alpha);
        WebPFrame converted(photoLike(convertedSize, alpha));
        QVERIFY(!converted.isNull());

        QImage paintedAtOnce = picture;
        const QByteArray expected = MaskedPicture::maskAndEncode(paintedAtOnce, faces, MaskedPicture::Format::WebP);
        QImage painted = picture;
        const QByteArray actual = MaskedPicture::maskAndEncode(painted, faces, converted);

        QVERIFY(!expected.isEmpty());
        QVERIFY(actual == expected);
        QCOMPARE(painted, paintedAtOnce);
        // What ombrel-mask writes: the same file, the picture left unpainted.
        QVERIFY(MaskedPicture::encodeMasked(picture, faces, MaskedPicture::Format::WebP) == expected);
        QCOMPARE(picture, photoLike(size, alpha));
    }

    void refusesPartsThatDoNotFit_data()
    {
        QTest::addColumn<QRect>("place");
        QTest::newRow("at an odd column") << QRect(3, 2, 4, 4);
        QTest::newRow("at an odd row") << QRect(2, 5, 4, 4);
        QTest::newRow("past the right edge") << QRect(30, 0, 4, 4);
        QTest::newRow("above the top") << QRect(0, -2, 4, 4);
    }

    void refusesPartsThatDoNotFit()
    {
        QFETCH(QRect, place);
        WebPFrame converted(photoLike(QSize(32, 24), false));
        QVERIFY(!converted.replace(photoLike(place.size(), false), place.topLeft()));
        QVERIFY(!converted.whiten(photoLike(place.size(), false), place.topLeft()));
        QVERIFY(converted.replace(photoLike(QSize(4, 4), false), QPoint(28, 20)));
        QVERIFY(converted.whiten(photoLike(QSize(4, 4), false), QPoint(28, 20)));
    }

    void jpegPlanesAreMaskedAsItsColoursAre_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<Faces>("faces");
        const QSize even(96, 64);
        const QSize odd(95, 63);
        QTest::newRow("one box") << even << false << Faces{QRect(20, 14, 30, 24)};
        QTest::newRow("odd sides, boxes at odd places")
            << odd << false << Faces{QRect(11, 13, 17, 19), QRect(51, 7, 21, 15)};
        QTest::newRow("boxes across the edges") << odd << false << Faces{QRect(-5, -5, 22, 20), QRect(80, 50, 30, 30)};
        QTest::newRow("no box") << odd << false << Faces{};
        QTest::newRow("grey") << odd << true << Faces{QRect(11, 13, 17, 19)};
    }

    void jpegPlanesAreMaskedAsItsColoursAre()
    {
        QFETCH(QSize, size);
        QFETCH(bool, grey);
        QFETCH(Faces, faces);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("photo.jpg"));
        const QImage picture = smoothPicture(size);
        QVERIFY((grey ? picture.convertToFormat(QImage::Format_Grayscale8) : picture).save(path, "JPEG", 95));
        WebPFrame planes{JpegPlanes(path)};
        QVERIFY(!planes.isNull());
        QCOMPARE(planes.size(), size);

        const QImage colours(path);
        const QImage fromColours =
            QImage::fromData(MaskedPicture::encodeMasked(colours, faces, MaskedPicture::Format::WebP), "WEBP");
        const QImage fromPlanes = QImage::fromData(MaskedPicture::encodeMasked(planes, faces), "WEBP");
        QCOMPARE(fromPlanes.size(), size);

        // As close to the picture as the file made from its colours, and as white where masked.
        const double fromPlanesQuality = psnr(fromPlanes, colours, faces);
        const double fromColoursQuality = psnr(fromColours, colours, faces);
        QVERIFY2(fromPlanesQuality >= fromColoursQuality - 1.0,
                 qPrintable(QStringLiteral("%1 dB against %2 dB").arg(fromPlanesQuality).arg(fromColoursQuality)));
        for (const QRect &face : faces) {
            // Lossy coding moves white by a few levels near the box's edges, as it does in the file
            // made from the colours.
            const QRect inside = face.adjusted(3, 3, -3, -3) & QRect(QPoint(0, 0), size);
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                for (int x = inside.left(); x <= inside.right(); ++x) {
                    QVERIFY(colourDistance(fromPlanes.pixel(x, y), qRgb(255, 255, 255)) <= 12);
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestWebPFrame)
#include "tst_webpframe.moc"
