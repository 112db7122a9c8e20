// The search's reduction by area averaging: the mean of the area each pixel covers, within a
// level of OpenCV's INTER_AREA reduction, band by band as whole, and straight into the
// detector's input.
#include "AreaReduction.h"
#include "TestPictures.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

Q_DECLARE_METATYPE(cv::Size)

namespace {

// A photograph stretched to `size`, so that every case reduces real detail.
cv::Mat photoOf(const cv::Size &size)
{
    const cv::Mat photo = cv::imread(TestPictures::graceHopper().toStdString(), cv::IMREAD_COLOR);
    cv::Mat stretched;
    cv::resize(photo, stretched, size, 0, 0, cv::INTER_CUBIC);
    return stretched;
}

cv::Mat reduced(const cv::Mat &picture, const cv::Size &to)
{
    cv::Mat result(to, CV_8UC3, cv::Scalar::all(7));
    AreaReduction(picture.size(), to).reduceRows(picture, result, 0, to.height);
    return result;
}

// The share of pixel `pixel` that the `index`th of `to` pixels over `from` covers.
double coveredShare(int index, int pixel, int from, int to)
{
    const double scale = double(from) / to;
    const double overlap = std::min((index + 1) * scale, pixel + 1.0) - std::max(index * scale, double(pixel));
    return std::max(0.0, overlap) / scale;
}

// The exact mean of the area each pixel of the result covers.
cv::Mat exactMeans(const cv::Mat &picture, const cv::Size &to)
{
    cv::Mat means(to, CV_64FC3, cv::Scalar::all(0.0));
    for (int y = 0; y < to.height; ++y) {
        for (int x = 0; x < to.width; ++x) {
            cv::Vec3d sum;
            for (int row = y * picture.rows / to.height; row < picture.rows; ++row) {
                const double down = coveredShare(y, row, picture.rows, to.height);
                if (down == 0.0 && row > (y + 1) * picture.rows / to.height) {
                    break;
                }
                for (int column = x * picture.cols / to.width; column < picture.cols; ++column) {
                    const double across = coveredShare(x, column, picture.cols, to.width);
                    if (across == 0.0 && column > (x + 1) * picture.cols / to.width) {
                        break;
                    }
                    sum += cv::Vec3d(picture.at<cv::Vec3b>(row, column)) * (down * across);
                }
            }
            means.at<cv::Vec3d>(y, x) = sum;
        }
    }
    return means;
}

} // namespace

class TestAreaReduction : public QObject {
    Q_OBJECT

private slots:
    void givesTheMeanOfTheCoveredArea_data()
    {
        QTest::addColumn<cv::Size>("from");
        QTest::addColumn<cv::Size>("to");
        QTest::newRow("a finest tile") << cv::Size(302, 302) << cv::Size(256, 256);
        QTest::newRow("a coarser tile") << cv::Size(696, 522) << cv::Size(256, 192);
        QTest::newRow("the whole copy") << cv::Size(1600, 1200) << cv::Size(256, 192);
        QTest::newRow("the copy of a 12-megapixel photo") << cv::Size(2000, 1500) << cv::Size(1600, 1200);
        QTest::newRow("odd sides") << cv::Size(501, 377) << cv::Size(256, 193);
        QTest::newRow("halved") << cv::Size(512, 384) << cv::Size(256, 192);
        QTest::newRow("the same size") << cv::Size(256, 200) << cv::Size(256, 200);
        QTest::newRow("thin, to one column") << cv::Size(7, 300) << cv::Size(1, 256);
        QTest::newRow("thin, to one row") << cv::Size(3000, 2) << cv::Size(1600, 1);
        QTest::newRow("a candidate's surroundings") << cv::Size(131, 131) << cv::Size(128, 128);
    }

    // Each level is the mean of the area the pixel covers, rounded; a mean on a half level may
    // go either way. OpenCV's reduction is never more than that level away.
    void givesTheMeanOfTheCoveredArea()
    {
        QFETCH(cv::Size, from);
        QFETCH(cv::Size, to);
        const cv::Mat picture = photoOf(from);
        const cv::Mat result = reduced(picture, to);
        const cv::Mat means = exactMeans(picture, to);
        for (int y = 0; y < to.height; ++y) {
            for (int x = 0; x < to.width; ++x) {
                for (int channel = 0; channel < 3; ++channel) {
                    const double mean = means.at<cv::Vec3d>(y, x)[channel];
                    const int level = result.at<cv::Vec3b>(y, x)[channel];
                    const bool onAHalf = std::abs(mean - std::floor(mean) - 0.5) < 1e-3;
                    if (level != std::lround(mean) && !(onAHalf && std::abs(level - mean) < 0.501)) {
                        QFAIL(qPrintable(
                            QStringLiteral("%1 for a mean of %2 at %3, %4").arg(level).arg(mean).arg(x).arg(y)));
                    }
                }
            }
        }
        cv::Mat openCvs;
        cv::resize(picture, openCvs, to, 0, 0, cv::INTER_AREA);
        QVERIFY(cv::norm(result, openCvs, cv::NORM_INF) <= 1);
    }

    // Rows are reduced as they are decoded: a band of whole rows of both pictures reads no row
    // below it, and bands make up the whole reduction.
    void reducesBandByBand()
    {
        const cv::Mat picture = photoOf(cv::Size(2000, 1500));
        const cv::Size to(1600, 1200);
        const cv::Mat whole = reduced(picture, to);
        const AreaReduction reduction(picture.size(), to);
        cv::Mat partlyDecoded(picture.size(), CV_8UC3, cv::Scalar::all(255));
        cv::Mat banded(to, CV_8UC3, cv::Scalar::all(7));
        int reducedRows = 0;
        for (int decodedRows : {5, 40, 45, 745, 1500}) {
            picture.rowRange(0, decodedRows).copyTo(partlyDecoded.rowRange(0, decodedRows));
            const int ready = decodedRows / 5 * 4;
            reduction.reduceRows(partlyDecoded, banded, reducedRows, ready);
            QVERIFY(cv::norm(banded.rowRange(0, ready), whole.rowRange(0, ready), cv::NORM_INF) == 0);
            reducedRows = ready;
        }
    }

    void writesTheDetectorsInput_data()
    {
        QTest::addColumn<cv::Size>("from");
        QTest::addColumn<cv::Size>("to");
        QTest::newRow("reduced") << cv::Size(301, 211) << cv::Size(256, 179);
        QTest::newRow("as it is") << cv::Size(256, 180) << cv::Size(256, 180);
    }

    // The detector's input: the same levels in RGB order as floats from -1 to 1, and nothing
    // written past the reduced width of a row.
    void writesTheDetectorsInput()
    {
        QFETCH(cv::Size, from);
        QFETCH(cv::Size, to);
        const cv::Mat picture = photoOf(from);
        constexpr int kSide = 256;
        cv::Mat input(kSide, kSide + 1, CV_32FC3, cv::Scalar::all(42.0));
        AreaReduction(picture.size(), to).toNetworkInput(picture, input.ptr<float>(), input.step1());

        cv::Mat expected;
        cv::cvtColor(reduced(picture, to), expected, cv::COLOR_BGR2RGB);
        expected.convertTo(expected, CV_32FC3, 2.0 / 255.0, -1.0);
        QVERIFY(cv::norm(input(cv::Rect(cv::Point(0, 0), to)), expected, cv::NORM_INF) < 1e-6);
        const cv::Mat right = input(cv::Rect(to.width, 0, input.cols - to.width, input.rows));
        const cv::Mat below = input.rowRange(to.height, input.rows);
        QVERIFY(cv::norm(right, cv::Mat(right.size(), right.type(), cv::Scalar::all(42.0)), cv::NORM_INF) == 0);
        QVERIFY(cv::norm(below, cv::Mat(below.size(), below.type(), cv::Scalar::all(42.0)), cv::NORM_INF) == 0);
    }
};

QTEST_APPLESS_MAIN(TestAreaReduction)
#include "tst_areareduction.moc"
