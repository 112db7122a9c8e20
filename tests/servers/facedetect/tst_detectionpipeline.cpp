// The search's tiles and checks with stand-in networks: a core that has no tile left checks the
// candidates found so far while the last tile is searched, and the faces are still those that
// the checker confirms once every tile is in; a checker that fails fails the search.
#include "DetectionPipeline.h"

#include <opencv2/imgproc.hpp>

#include <QtTest>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr uchar kFaceLevel = 255;
constexpr uchar kTextureLevel = 128;

// The boxes of the squares at least `darkest` bright in what it is shown, as a network would
// box faces.
std::vector<ScoredBox> squaresIn(const cv::Mat &bgr, uchar darkest)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(grey >= darkest, labels, stats, centroids);
    std::vector<ScoredBox> found;
    for (int label = 1; label < count; ++label) {
        const cv::Rect box(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                           stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
        found.push_back({cv::Rect2f(box), 0.9f});
    }
    return found;
}

// Boxes the white squares and the grey ones, which pass for faces as textures do; a tile that
// shows grey takes a while, so that the other cores run out of tiles before it is done.
class SquareFinder : public FaceDetector {
public:
    std::string name() const override { return "squares"; }
    int inputSide() const override { return 256; }
    std::vector<ScoredBox> detect(const cv::Mat &bgr) const override
    {
        std::vector<ScoredBox> found = squaresIn(bgr, kTextureLevel);
        if (found.size() > squaresIn(bgr, kFaceLevel).size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return found;
    }
};

// Sees only the white squares.
class WhiteSquareFinder : public FaceDetector {
public:
    std::string name() const override { return "white squares"; }
    int inputSide() const override { return 128; }
    std::vector<ScoredBox> detect(const cv::Mat &bgr) const override { return squaresIn(bgr, kFaceLevel); }
};

class FailingFinder : public FaceDetector {
public:
    std::string name() const override { return "failing"; }
    int inputSide() const override { return 128; }
    std::vector<ScoredBox> detect(const cv::Mat &) const override { throw std::runtime_error("no network"); }
};

struct Scene {
    cv::Mat picture;
    std::vector<cv::Rect> faces;
    std::vector<cv::Rect> textures;
};

// Faces and textures spread over the picture, a texture in the last rows that the search
// reaches.
Scene sceneOf(const cv::Size &size)
{
    Scene scene{cv::Mat(size, CV_8UC3, cv::Scalar::all(40)), {}, {}};
    const int side = size.width / 30;
    for (const cv::Point2f &at : {cv::Point2f(0.1f, 0.1f), cv::Point2f(0.5f, 0.3f), cv::Point2f(0.8f, 0.2f),
                                  cv::Point2f(0.3f, 0.7f), cv::Point2f(0.7f, 0.85f)}) {
        scene.faces.emplace_back(int(at.x * size.width), int(at.y * size.height), side, side);
    }
    for (const cv::Point2f &at : {cv::Point2f(0.2f, 0.4f), cv::Point2f(0.9f, 0.9f)}) {
        scene.textures.emplace_back(int(at.x * size.width), int(at.y * size.height), side, side);
    }
    for (const cv::Rect &face : scene.faces) {
        scene.picture(face).setTo(cv::Scalar::all(kFaceLevel));
    }
    for (const cv::Rect &texture : scene.textures) {
        scene.picture(texture).setTo(cv::Scalar::all(kTextureLevel));
    }
    return scene;
}

DetectionPipeline checkedSquares(std::unique_ptr<FaceDetector> checker)
{
    return DetectionPipeline(std::make_unique<SquareFinder>(), std::make_unique<FaceChecker>(std::move(checker)));
}

// The picture handed over in bands of 100 rows, as a decoder gives it.
std::vector<cv::Rect> searchedWhileDecoding(const DetectionPipeline &search, const cv::Mat &picture)
{
    std::vector<cv::Rect> faces;
    const bool searched = search.runWhileDecoding(
        picture.size(), picture.size(),
        [&picture](cv::Mat &decoded, const std::function<void(int)> &rowsDone) {
            for (int row = 0; row < picture.rows; row += 100) {
                const int end = std::min(picture.rows, row + 100);
                picture.rowRange(row, end).copyTo(decoded.rowRange(row, end));
                rowsDone(end);
            }
            return true;
        },
        faces);
    return searched ? faces : std::vector<cv::Rect>{cv::Rect()};
}

} // namespace

class TestDetectionPipeline : public QObject {
    Q_OBJECT

private slots:
    void keepsWhatTheCheckerConfirms_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("whileDecoding");
        // Searched as it is, and on a reduced copy.
        for (const QSize &size : {QSize(1200, 900), QSize(2400, 1800)}) {
            for (const bool whileDecoding : {false, true}) {
                QTest::addRow("%dx%d%s", size.width(), size.height(), whileDecoding ? ", while decoding" : "")
                    << size << whileDecoding;
            }
        }
    }

    void keepsWhatTheCheckerConfirms()
    {
        QFETCH(QSize, size);
        QFETCH(bool, whileDecoding);
        const Scene scene = sceneOf(cv::Size(size.width(), size.height()));
        const DetectionPipeline search = checkedSquares(std::make_unique<WhiteSquareFinder>());

        const std::vector<cv::Rect> faces =
            whileDecoding ? searchedWhileDecoding(search, scene.picture) : search.run(scene.picture);

        QCOMPARE(faces.size(), scene.faces.size());
        for (const cv::Rect &face : scene.faces) {
            QVERIFY2(std::any_of(faces.begin(), faces.end(), [&](const cv::Rect &box) { return (box & face) == face; }),
                     "a face is not covered");
        }
        for (const cv::Rect &texture : scene.textures) {
            QVERIFY2(std::none_of(faces.begin(), faces.end(),
                                  [&](const cv::Rect &box) { return (box & texture).area() > 0; }),
                     "a texture is boxed");
        }
    }

    void aFailingCheckerFailsTheSearch()
    {
        const Scene scene = sceneOf(cv::Size(1200, 900));
        const DetectionPipeline search = checkedSquares(std::make_unique<FailingFinder>());
        QVERIFY_EXCEPTION_THROWN(search.run(scene.picture), std::runtime_error);
        QVERIFY_EXCEPTION_THROWN(searchedWhileDecoding(search, scene.picture), std::runtime_error);
    }
};

QTEST_GUILESS_MAIN(TestDetectionPipeline)
#include "tst_detectionpipeline.moc"
