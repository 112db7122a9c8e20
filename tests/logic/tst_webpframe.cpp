// A masking's WebP file made from the picture's planes converted before its faces were known,
// then given the boxes' pixels, or with only the boxes' pixels painted: byte for byte the file of
// the painted picture encoded at once.
#include "MaskedPicture.h"
#include "WebPFrame.h"

#include <QtTest>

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
        QVERIFY(converted.replace(photoLike(QSize(4, 4), false), QPoint(28, 20)));
    }

    void nullPictureHasNoPlanes()
    {
        WebPFrame converted{QImage()};
        QVERIFY(converted.isNull());
        QVERIFY(converted.encoded().isEmpty());
        QVERIFY(!converted.replace(photoLike(QSize(2, 2), false), QPoint(0, 0)));
    }
};

QTEST_GUILESS_MAIN(TestWebPFrame)
#include "tst_webpframe.moc"
