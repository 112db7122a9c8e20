// A JPEG searched while it is decoded: the rows that libjpeg gives are those of OpenCV's
// imdecode at every reduction, and the faces found while the rows come in are those found in
// the whole picture; a decoding that fails ends the search without faces, and without a wait.
#include "DetectionPipeline.h"
#include "DetectorFactory.h"
#include "FaceCrowd.h"
#include "JpegBands.h"
#include "JpegFile.h"
#include "TestPictures.h"

#include <opencv2/imgcodecs.hpp>

#include <QtTest>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

// Lets std::string be a column type of the data tables.
Q_DECLARE_METATYPE(std::string)

namespace {

std::string bytesOf(const QByteArray &bytes)
{
    // Copies with an explicit length, so zero bytes inside a JPEG do not cut it short.
    return std::string(bytes.constData(), size_t(bytes.size()));
}

std::string jpegOf(const QImage &picture, bool progressive)
{
    // Quality 90, baseline or progressive, so both kinds of JPEG reach JpegBands.
    return bytesOf(JpegFile::of(picture, 90, progressive));
}

cv::Mat imdecoded(const std::string &bytes, int reduction)
{
    // Wraps the bytes without copying, as a one-row matrix that imdecode reads as an encoded
    // buffer. The data is only read, despite the const_cast.
    const cv::Mat encoded(1, int(bytes.size()), CV_8U, const_cast<char *>(bytes.data()));
    // Ignoring the orientation keeps the reference in the stored layout that the bands are
    // compared with.
    return cv::imdecode(encoded, JpegBands::imdecodeFlag(reduction) | cv::IMREAD_IGNORE_ORIENTATION);
}

bool same(const cv::Mat &a, const cv::Mat &b)
{
    // NORM_INF is the largest difference of any element, so zero means identical pixels. Size and
    // type are checked first because norm needs them equal.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

std::unique_ptr<DetectionPipeline> pipeline(const std::string &kind)
{
    // Gives null when the kind's model files are missing; the tests turn that into a skip.
    return DetectorFactory(qEnvironmentVariable("OMBREL_MODELS_DIR").toStdString()).create(kind);
}

using Faces = std::vector<cv::Rect>;

Faces sorted(Faces faces)
{
    // Orders by row, then column, then height and width, so two lists of the same boxes compare
    // equal whatever order they were found in.
    std::sort(faces.begin(), faces.end(), [](const cv::Rect &a, const cv::Rect &b) {
        return std::tie(a.y, a.x, a.height, a.width) < std::tie(b.y, b.x, b.height, b.width);
    });
    return faces;
}

} // namespace

class TestSearchWhileDecoding : public QObject {
    Q_OBJECT

private slots:
    void decodesAsImdecodeDoes_data()
    {
        QTest::addColumn<std::string>("jpeg");
        QTest::addColumn<int>("reduction");
        // Odd sides, 501 by 377, so every reduction divides unevenly, and the size comparison
        // shows that both decoders round alike.
        const QImage picture = TestPictures::noiseAndGradients(501, 377);
        for (int reduction : {1, 2, 4, 8}) {
            QTest::addRow("colour, 1/%d", reduction) << jpegOf(picture, false) << reduction;
        }
        QTest::newRow("progressive, 1/2") << jpegOf(picture, true) << 2;
        // The bands are decoded into three channels, so the grey JPEG's reference must be
        // three-channel too for same to accept it.
        QTest::newRow("grey, 1/2") << jpegOf(picture.convertToFormat(QImage::Format_Grayscale8), false) << 2;
    }

    void decodesAsImdecodeDoes()
    {
        QFETCH(std::string, jpeg);
        QFETCH(int, reduction);
        const cv::Mat expected = imdecoded(jpeg, reduction);
        QVERIFY(!expected.empty());
        JpegBands bands(jpeg, reduction);
        QCOMPARE(bands.size(), expected.size());
        // decode fills a matrix allocated here, at the size the header reports.
        cv::Mat decoded(bands.size(), CV_8UC3);
        std::vector<int> reports;
        QVERIFY(bands.decode(decoded, [&](int rows) { reports.push_back(rows); }));
        QVERIFY(same(decoded, expected));
        // More than one report shows the rows arrive in bands; only a picture of at most 32 rows
        // may be reported in one go.
        QVERIFY(reports.size() > 1 || expected.rows <= 32);
        // Reports count finished rows, never go back, and end at the full height.
        QVERIFY(std::is_sorted(reports.begin(), reports.end()));
        QCOMPARE(reports.back(), expected.rows);
    }

    void otherFilesHaveNoSize_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::newRow("PNG") << bytesOf(TestPictures::png(TestPictures::noiseAndGradients(40, 30)));
        QTest::newRow("text") << std::string("not a picture");
        QTest::newRow("empty") << std::string();
        // A JPEG header cut to 20 bytes, which must give no size.
        QTest::newRow("a header only") << bytesOf(TestPictures::jpegHeader(640, 480)).substr(0, 20);
    }

    void otherFilesHaveNoSize()
    {
        QFETCH(std::string, bytes);
        JpegBands bands(bytes, 2);
        // An empty size means the bytes cannot be read in bands, and decode must then refuse even
        // when handed a matrix.
        QVERIFY(bands.size().empty());
        cv::Mat picture(10, 10, CV_8UC3);
        QVERIFY(!bands.decode(picture, [](int) {}));
    }

    void findsTheFacesOfTheWholePicture_data()
    {
        QTest::addColumn<QString>("detector");
        QTest::addColumn<QSize>("size");
        // 4000 x 3000 reduces in bands of 4 rows, 4032 x 3024 in bands of 50, and 3500 x 2333
        // in one band.
        QTest::newRow("blazeface, 12 megapixels") << "blazeface" << QSize(4000, 3000);
        QTest::newRow("blazeface, 4032 x 3024") << "blazeface" << QSize(4032, 3024);
        QTest::newRow("blazeface, 3500 x 2333") << "blazeface" << QSize(3500, 2333);
        QTest::newRow("blazeface, small, not reduced") << "blazeface" << QSize(1200, 900);
        QTest::newRow("cascade, whole decoding") << "haar-alt2" << QSize(1200, 900);
    }

    void findsTheFacesOfTheWholePicture()
    {
        QFETCH(QString, detector);
        QFETCH(QSize, size);
        const std::unique_ptr<DetectionPipeline> search = pipeline(detector.toStdString());
        if (!search) {
            QSKIP("no model files under OMBREL_MODELS_DIR (tools/install-models)");
        }
        FaceCrowd::Layout layout = FaceCrowd::twelveMegapixels();
        layout.canvas = size;
        // Faces range from 1/100 to 9/100 of the width: 40 to 360 pixels at 4000 wide.
        layout.smallestWidth = size.width() / 100;
        layout.largestWidth = size.width() * 9 / 100;
        const FaceCrowd crowd(FaceCrowd::faceFreeBackgrounds().first(), layout);
        const std::string jpeg = jpegOf(crowd.picture(), false);
        const cv::Size stored(size.width(), size.height());
        // The reduction the pipeline picks for this stored size. Both searches decode at it, so
        // they see the same pixels.
        const int reduction = search->decodingReduction(stored);

        // The reference: the whole reduced picture decoded at once and searched, with boxes given
        // in stored pixels.
        const Faces expected = search->run(imdecoded(jpeg, reduction), stored);
        QVERIFY(!expected.empty());
        JpegBands bands(jpeg, reduction);
        Faces found;
        // Takes the reduced size to allocate, the stored size for the boxes, and a decoder that
        // reports rows as they are filled.
        QVERIFY(search->runWhileDecoding(
            bands.size(), stored,
            [&bands](cv::Mat &decoded, const std::function<void(int)> &rowsDone) {
                return bands.decode(decoded, rowsDone);
            },
            found));
        // The cascade collects its faces from every core, in no fixed order.
        QCOMPARE(sorted(found), sorted(expected));
    }

    void aFailedDecodingEndsTheSearch_data()
    {
        QTest::addColumn<QString>("detector");
        QTest::newRow("blazeface") << "blazeface";
        QTest::newRow("cascade") << "haar-alt2";
    }

    void aFailedDecodingEndsTheSearch()
    {
        QFETCH(QString, detector);
        const std::unique_ptr<DetectionPipeline> search = pipeline(detector.toStdString());
        if (!search) {
            QSKIP("no model files under OMBREL_MODELS_DIR (tools/install-models)");
        }
        const cv::Size size(2000, 1500);
        // Starts non-empty, so the check below shows that a failed search clears it.
        Faces found{cv::Rect(1, 1, 1, 1)};
        const bool searched = search->runWhileDecoding(
            size, cv::Size(4000, 3000),
            [](cv::Mat &decoded, const std::function<void(int)> &rowsDone) {
                // Only 700 of 1500 rows are filled and reported before the decoder fails, so the
                // search has to stop with rows still missing.
                decoded.rowRange(0, 700).setTo(cv::Scalar::all(128));
                rowsDone(700);
                return false;
            },
            found);
        QVERIFY(!searched);
        QVERIFY(found.empty());
    }
};

QTEST_MAIN(TestSearchWhileDecoding)
#include "tst_searchwhiledecoding.moc"
