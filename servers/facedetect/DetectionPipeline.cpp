#include "DetectionPipeline.h"

#include "BoxMerger.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Longer side of the copy that is searched. Faces smaller than about 1/80 of the picture's
// longer side are not worth a mask and cost most of the time.
constexpr int kMaxWorkSide = 1600;

// Neighbouring tiles share this much of their side, which is more than the largest face the
// detector finds at that tile size; a face cut by one tile lies whole in another.
constexpr double kTileOverlap = 1.0 / 3.0;

// A box this close to a tile border that is not the picture's border belongs to a face cut
// by the tile; a neighbouring tile sees it whole.
constexpr float kCutMargin = 0.02f;

constexpr float kSameFaceOverlap = 0.3f;

// Detector boxes run from about the brow to the chin; these shares of a box's size add the
// forehead up to the hair line, the ears on each side and the underside of the chin.
constexpr float kPadAbove = 0.6f;
constexpr float kPadSide = 0.2f;
constexpr float kPadBelow = 0.12f;

// Positions of tiles of `length` along a side of `extent`, the last one flush with the end.
std::vector<int> tileStarts(int extent, int length)
{
    if (extent <= length) {
        return {0};
    }
    const int stride = std::max(1, static_cast<int>(length * (1.0 - kTileOverlap)));
    const int steps = (extent - length + stride - 1) / stride;
    std::vector<int> starts;
    for (int step = 0; step <= steps; ++step) {
        starts.push_back(std::min(step * stride, extent - length));
    }
    return starts;
}

bool cutByTile(const cv::Rect2f &box, const cv::Rect &tile, const cv::Size &image)
{
    const float margin = kCutMargin * static_cast<float>(std::max(tile.width, tile.height));
    const bool leftCut = tile.x > 0 && box.x < margin;
    const bool topCut = tile.y > 0 && box.y < margin;
    const bool rightCut = tile.x + tile.width < image.width && box.br().x > tile.width - margin;
    const bool bottomCut = tile.y + tile.height < image.height && box.br().y > tile.height - margin;
    return leftCut || topCut || rightCut || bottomCut;
}

} // namespace

DetectionPipeline::DetectionPipeline(std::unique_ptr<FaceDetector> finder, std::unique_ptr<FaceChecker> checker)
    : m_finder(std::move(finder))
    , m_checker(std::move(checker))
{
}

std::string DetectionPipeline::name() const
{
    return m_finder->name() + (m_checker ? " checked by " + m_checker->name() : std::string());
}

std::vector<cv::Rect> DetectionPipeline::run(const cv::Mat &picture) const
{
    if (picture.empty()) {
        return {};
    }
    const cv::Mat work = reducedCopy(picture);
    // Per direction: rounding makes them differ for very thin pictures.
    const cv::Point2d scale(static_cast<double>(work.cols) / picture.cols,
                            static_cast<double>(work.rows) / picture.rows);
    std::vector<cv::Rect> faces;
    for (const ScoredBox &face : confirmed(work, detectAtEveryScale(work))) {
        const cv::Rect box = coveringBox(face.box, scale, picture.size());
        if (!box.empty()) {
            faces.push_back(box);
        }
    }
    return faces;
}

cv::Mat DetectionPipeline::reducedCopy(const cv::Mat &picture)
{
    const double scale = static_cast<double>(kMaxWorkSide) / std::max(picture.cols, picture.rows);
    if (scale >= 1.0) {
        return picture;
    }
    // At least one pixel across, however thin the picture.
    const cv::Size reduced(std::max(1, static_cast<int>(std::lround(picture.cols * scale))),
                           std::max(1, static_cast<int>(std::lround(picture.rows * scale))));
    cv::Mat work;
    cv::resize(picture, work, reduced, 0, 0, cv::INTER_AREA);
    return work;
}

std::vector<ScoredBox> DetectionPipeline::detectAtEveryScale(const cv::Mat &work) const
{
    const int inputSide = m_finder->inputSide();
    if (inputSide <= 0) {
        return m_finder->detect(work);
    }
    std::vector<ScoredBox> found;
    // The whole picture first, however small, then tiles of half the side while they are at
    // least the detector's input: enlarging a tile adds no detail, only textures that pass
    // for small faces.
    for (int side = std::max(work.cols, work.rows); side > 0; side = side / 2 >= inputSide ? side / 2 : 0) {
        for (const cv::Rect &tile : tilesOfSide(work.size(), side)) {
            const std::vector<ScoredBox> inTile = detectInTile(work, tile);
            found.insert(found.end(), inTile.begin(), inTile.end());
        }
    }
    return BoxMerger(kSameFaceOverlap).merge(found);
}

std::vector<ScoredBox> DetectionPipeline::detectInTile(const cv::Mat &work, const cv::Rect &tile) const
{
    std::vector<ScoredBox> kept;
    for (ScoredBox face : m_finder->detect(work(tile))) {
        if (cutByTile(face.box, tile, work.size())) {
            continue;
        }
        face.box.x += static_cast<float>(tile.x);
        face.box.y += static_cast<float>(tile.y);
        kept.push_back(face);
    }
    return kept;
}

std::vector<ScoredBox> DetectionPipeline::confirmed(const cv::Mat &work, std::vector<ScoredBox> candidates) const
{
    if (m_checker) {
        candidates.erase(
            std::remove_if(candidates.begin(), candidates.end(),
                           [&](const ScoredBox &candidate) { return !m_checker->confirms(work, candidate.box); }),
            candidates.end());
    }
    return candidates;
}

std::vector<cv::Rect> DetectionPipeline::tilesOfSide(const cv::Size &image, int side)
{
    const int width = std::min(side, image.width);
    const int height = std::min(side, image.height);
    std::vector<cv::Rect> tiles;
    for (int top : tileStarts(image.height, height)) {
        for (int left : tileStarts(image.width, width)) {
            tiles.emplace_back(left, top, width, height);
        }
    }
    return tiles;
}

cv::Rect DetectionPipeline::coveringBox(const cv::Rect2f &face, const cv::Point2d &scale, const cv::Size &picture)
{
    const double width = picture.width;
    const double height = picture.height;
    // Clamped while still floating, so that no edge can overflow an int.
    const double left = std::clamp((face.x - kPadSide * face.width) / scale.x, 0.0, width);
    const double top = std::clamp((face.y - kPadAbove * face.height) / scale.y, 0.0, height);
    const double right = std::clamp((face.br().x + kPadSide * face.width) / scale.x, 0.0, width);
    const double bottom = std::clamp((face.br().y + kPadBelow * face.height) / scale.y, 0.0, height);
    return cv::Rect(cv::Point(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top))),
                    cv::Point(static_cast<int>(std::ceil(right)), static_cast<int>(std::ceil(bottom))));
}
