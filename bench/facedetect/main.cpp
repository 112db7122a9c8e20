// Scores the face detectors on the held set of photographs and on a collage of portraits, and
// times a 12-megapixel picture. README.md has the figures and how to run it.
#include "DetectionPipeline.h"
#include "DetectorFactory.h"
#include "FaceCrowd.h"
#include "FaceDetectService.h"
#include "HeldSet.h"
#include "PortraitCollage.h"
#include "TestPictures.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The photographs are read from this folder and from matplotlib's sample data; the scoring in main
// needs every one of them to be readable.
const char kOpenCvDoc[] = "/usr/share/doc/opencv-doc/";
const char kLargePhoto[] = "opencv4/html/230501201_1.jpg";
const char kCollageBackground[] = "examples/data/leuvenA.jpg";
const char *const kCollagePortraits[] = {"opencv4/html/227943776_1.jpg", "opencv4/html/230501201_1.jpg",
                                         "opencv4/html/face_swapped.jpg"};
const char kGraceHopper[] = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

// Filled by parseOptions; kinds names the detectors to score, in order.
struct Options {
    std::string models;
    std::string list;
    std::vector<std::string> kinds;
    QString drawDir;
    int runs = 5;
    bool verbose = false;
    bool crowdOnly = false;
};

// Sums over every readable photo; milliseconds is the total detection time, which main divides by
// the number of photos.
struct HeldSetScore {
    int labelled = 0;
    int found = 0;
    int surplus = 0;    // boxes beyond the hand count on pictures with faces
    int onFaceFree = 0; // boxes on pictures without faces
    double milliseconds = 0.0;
};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string baseName(const std::string &path)
{
    // With no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // returned.
    return path.substr(path.find_last_of('/') + 1);
}

void drawFaces(const cv::Mat &picture, const std::vector<cv::Rect> &faces, const std::string &path)
{
    // Draws on a copy, so the caller's picture keeps no boxes.
    cv::Mat marked = picture.clone();
    for (const cv::Rect &face : faces) {
        cv::rectangle(marked, face, cv::Scalar(0, 255, 0), 2);
    }
    cv::imwrite(path, marked);
}

HeldSetScore scoreHeldSet(const DetectionPipeline &pipeline, const HeldSet &set, const Options &options)
{
    HeldSetScore score;
    for (const HeldSet::Photo &photo : set.photos()) {
        // An unreadable photo is reported and skipped, so its hand count is added to neither
        // labelled nor found.
        const cv::Mat picture = cv::imread(photo.path, cv::IMREAD_COLOR);
        if (picture.empty()) {
            std::fprintf(stderr, "cannot read %s\n", photo.path.c_str());
            continue;
        }
        // Only pipeline.run is timed, not the decode above it.
        const Clock::time_point start = Clock::now();
        const std::vector<cv::Rect> faces = pipeline.run(picture);
        score.milliseconds += millisecondsSince(start);
        const int boxes = static_cast<int>(faces.size());
        score.labelled += photo.faces;
        // Counts boxes, not their positions: with 3 faces and 5 boxes, found gains 3 and surplus
        // 2; with 0 faces and 2 boxes, onFaceFree gains 2. Three boxes off the three faces still
        // count as 3 found.
        score.found += std::min(boxes, photo.faces);
        (photo.faces > 0 ? score.surplus : score.onFaceFree) += std::max(0, boxes - photo.faces);
        if (options.verbose && boxes != photo.faces) {
            std::printf("    %s: %d faces, %d boxes\n", baseName(photo.path).c_str(), photo.faces, boxes);
        }
        if (!options.drawDir.isEmpty()) {
            // The pipeline name in the file name keeps each detector's pictures apart in one
            // folder.
            drawFaces(picture, faces,
                      options.drawDir.toStdString() + "/" + pipeline.name() + " " + baseName(photo.path) + ".jpg");
        }
    }
    return score;
}

// A shipped photograph enlarged to 12 megapixels and encoded as a camera would.
std::vector<uchar> twelveMegapixelJpeg(const std::string &photoPath)
{
    const cv::Mat photo = cv::imread(photoPath, cv::IMREAD_COLOR);
    // Scales both sides by the square root of the pixel ratio, so the area comes to about 12
    // million: a 1000 x 750 photo gets scale 4 and becomes 4000 x 3000.
    const double scale = std::sqrt(12e6 / static_cast<double>(photo.total()));
    cv::Mat enlarged;
    cv::resize(photo, enlarged, cv::Size(), scale, scale, cv::INTER_CUBIC);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", enlarged, jpeg, {cv::IMWRITE_JPEG_QUALITY, 92});
    return jpeg;
}

// Median time to decode the JPEG and find its faces, as the service does for one request.
double medianMilliseconds(const DetectionPipeline &pipeline, const std::vector<uchar> &jpeg, int runs,
                          std::vector<cv::Rect> &faces)
{
    // The bytes are copied once, outside the timed loop.
    const std::string bytes(jpeg.cbegin(), jpeg.cend());
    std::vector<double> times;
    // At least one run is made even when runs is 0 or negative, so times is never empty.
    for (int run = 0; run < std::max(1, runs); ++run) {
        const Clock::time_point start = Clock::now();
        // Reading the header and the search are both inside the timing, as they would be for one
        // request. faces keeps the last run's boxes.
        const PictureHeader header = PictureHeader::read(bytes);
        FaceDetectService::search(bytes, header, pipeline, faces);
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    // For an even count this takes the upper middle value: with 4 runs it takes times[2], as it
    // does with 5.
    return times[times.size() / 2];
}

std::vector<uchar> bytesOf(const QByteArray &bytes)
{
    return std::vector<uchar>(bytes.cbegin(), bytes.cend());
}

QVector<QRect> qRects(const std::vector<cv::Rect> &faces)
{
    QVector<QRect> rects;
    for (const cv::Rect &face : faces) {
        rects.append(QRect(face.x, face.y, face.width, face.height));
    }
    return rects;
}

// The crowd of faces on a face-free background, and the same backgrounds without faces, all at
// 12 megapixels: faces covered whole, boxes off the faces, boxes on the face-free pictures.
struct CrowdScore {
    // tally comes from the crowd's own scoring of the boxes, and faces is the number of faces
    // pasted into the crowd.
    FaceCrowd::Tally tally;
    int faces = 0;
    int onFaceFree = 0;
    double milliseconds = 0.0;
};

CrowdScore scoreCrowd(const DetectionPipeline &pipeline, const FaceCrowd &crowd,
                      const std::vector<std::vector<uchar>> &faceFree, int runs, const Options &options)
{
    CrowdScore score;
    std::vector<cv::Rect> faces;
    // The crowd is encoded through TestPictures, and its median time over runs becomes the crowd's
    // milliseconds.
    score.milliseconds = medianMilliseconds(pipeline, bytesOf(TestPictures::jpeg(crowd.picture())), runs, faces);
    score.tally = crowd.tally(qRects(faces));
    score.faces = crowd.faces().size();
    if (!options.drawDir.isEmpty()) {
        // Boxes are drawn on a decode of a new JPEG encoding of the crowd, not on the QImage
        // itself.
        drawFaces(cv::imdecode(bytesOf(TestPictures::jpeg(crowd.picture())), cv::IMREAD_COLOR), faces,
                  options.drawDir.toStdString() + "/" + pipeline.name() + " crowd.jpg");
    }
    for (const std::vector<uchar> &jpeg : faceFree) {
        // Each face-free picture is searched once, and its time is thrown away. faces is
        // overwritten each time, so only the box counts add up.
        medianMilliseconds(pipeline, jpeg, 1, faces);
        score.onFaceFree += static_cast<int>(faces.size());
    }
    return score;
}

std::string crowdLine(const std::string &name, const CrowdScore &score)
{
    char line[160];
    // The share's denominator is at least 1, so a crowd with no faces prints 0.0% instead of
    // dividing by zero.
    std::snprintf(line, sizeof line, "%-16s | %2d/%-2d %6.1f%% %5d %7d %7.0f | %5d", name.c_str(), score.tally.whole,
                  score.faces, 100.0 * score.tally.whole / std::max(1, score.faces), score.tally.partial,
                  score.tally.stray, score.milliseconds, score.onFaceFree);
    return line;
}

std::vector<uchar> encoded(const cv::Mat &picture)
{
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 92});
    return jpeg;
}

Options parseOptions(const QCoreApplication &application)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    // models has no default, so an empty folder name reaches DetectorFactory when the option is
    // left out.
    const QCommandLineOption models(
        QStringLiteral("models"), QStringLiteral("Folder that holds the BlazeFace ONNX files."), QStringLiteral("dir"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Held-set list file."), QStringLiteral("file"),
                                  QStringLiteral(OMBREL_HELD_SET));
    const QCommandLineOption kind(QStringLiteral("detector"), QStringLiteral("Detector to score, or all."),
                                  QStringLiteral("kind"), QStringLiteral("all"));
    const QCommandLineOption draw(QStringLiteral("draw"), QStringLiteral("Write every picture with its boxes here."),
                                  QStringLiteral("dir"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Timed runs of each 12-megapixel picture."),
                                  QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Name the pictures with a wrong count."));
    const QCommandLineOption crowdOnly(QStringLiteral("crowd-only"),
                                       QStringLiteral("Score the crowd and the face-free pictures only."));
    parser.addOptions({models, list, kind, draw, runs, verbose, crowdOnly});
    parser.process(application);

    Options options;
    options.models = parser.value(models).toStdString();
    options.list = parser.value(list).toStdString();
    options.kinds = DetectorFactory::kinds();
    // Any value other than "all" becomes one kind, unchecked here; main prints "not available"
    // when the factory cannot create it.
    if (parser.value(kind) != QStringLiteral("all")) {
        options.kinds = {parser.value(kind).toStdString()};
    }
    options.drawDir = parser.value(draw);
    // toInt gives 0 for text that is not a number, and medianMilliseconds still makes one run
    // then.
    options.runs = parser.value(runs).toInt();
    options.verbose = parser.isSet(verbose);
    options.crowdOnly = parser.isSet(crowdOnly);
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    // FaceCrowd paints with QPainter.
    QGuiApplication application(argc, argv);
    const Options options = parseOptions(application);

    // load throws on an unreadable or malformed list, which ends the program before any detector
    // is created.
    const HeldSet set = HeldSet::load(options.list);
    const DetectorFactory factory(options.models);
    const std::string doc(kOpenCvDoc);
    const std::vector<uchar> largeJpeg = twelveMegapixelJpeg(doc + kLargePhoto);
    // Grace Hopper comes first, then the three documentation photographs, so the collage cycles
    // over four sources across its twelve heights.
    std::vector<std::string> portraits{kGraceHopper};
    for (const char *portrait : kCollagePortraits) {
        portraits.push_back(doc + portrait);
    }
    const PortraitCollage collage(doc + kCollageBackground, portraits);
    // Encoded once, so every detector decodes the same bytes.
    const std::vector<uchar> collageJpeg = encoded(collage.picture());
    const FaceCrowd crowd(FaceCrowd::faceFreeBackgrounds().first(), FaceCrowd::twelveMegapixels());
    std::vector<std::vector<uchar>> faceFree;
    for (const QString &background : FaceCrowd::faceFreeBackgrounds()) {
        // QImage::scaled ignores the aspect ratio by default, so each background is stretched to
        // exactly the crowd's canvas.
        const QImage picture = QImage(background).scaled(FaceCrowd::twelveMegapixels().canvas);
        faceFree.push_back(bytesOf(TestPictures::jpeg(picture)));
    }

    std::printf("%-16s | %-34s | %-30s | %s\n", "", "held set", "12 MP collage of portraits", "12 MP portrait");
    std::printf("%-16s | %5s %6s %7s %6s %6s | %5s %8s %5s %7s | %7s %5s\n", "detector", "found", "share", "surplus",
                "free", "ms", "found", "smallest", "stray", "ms", "ms", "boxes");
    // Crowd lines are collected and printed after the main table, so the two tables do not
    // interleave.
    std::vector<std::string> crowdLines;
    for (const std::string &name : options.kinds) {
        const std::unique_ptr<DetectionPipeline> created = factory.create(name);
        if (!created) {
            std::printf("%-16s | not available\n", name.c_str());
            continue;
        }
        const DetectionPipeline &pipeline = *created;
        // The crowd is scored before the crowdOnly check, so it is scored for every available
        // detector.
        const CrowdScore crowdScore = scoreCrowd(pipeline, crowd, faceFree, options.runs, options);
        crowdLines.push_back(crowdLine(name, crowdScore));
        if (options.crowdOnly) {
            continue;
        }
        const HeldSetScore score = scoreHeldSet(pipeline, set, options);
        std::vector<cv::Rect> faces;
        const double collageMs = medianMilliseconds(pipeline, collageJpeg, options.runs, faces);
        // tally takes the boxes from the collage's last timed run.
        const PortraitCollage::Tally tally = collage.tally(faces);
        if (!options.drawDir.isEmpty()) {
            drawFaces(collage.picture(), faces, options.drawDir.toStdString() + "/" + pipeline.name() + " collage.jpg");
        }
        // From here on faces holds the large picture's boxes, and their count fills the last
        // column.
        const double largeMs = medianMilliseconds(pipeline, largeJpeg, options.runs, faces);
        // The held-set time is the mean per photo; max with 1 keeps an empty set from dividing by
        // zero.
        std::printf("%-16s | %2d/%-2d %5.1f%% %7d %6d %6.0f | %2d/%-2d %6dpx %5d %7.0f | %7.0f %5zu\n", name.c_str(),
                    score.found, score.labelled, 100.0 * score.found / std::max(1, score.labelled), score.surplus,
                    score.onFaceFree, score.milliseconds / std::max<size_t>(1, set.photos().size()), tally.found,
                    collage.portraits(), tally.smallestFoundHeight, tally.stray, collageMs, largeMs, faces.size());
    }
    std::printf("\n%-16s | %-34s | %s\n", "", "12 MP crowd", "12 MP face-free");
    std::printf("%-16s | %5s %7s %5s %7s %7s | %5s\n", "detector", "whole", "share", "part", "stray", "ms", "boxes");
    for (const std::string &line : crowdLines) {
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
