#include "DetectionPipeline.h"

#include "AreaReduction.h"
#include "BoxMerger.h"
#include "RowGate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

namespace {

// Sides of the squares searched, as shares of the copy's longer side: the whole copy, then
// tiles. The finest tiles show a face of 1/100 of the side some 14 pixels wide in a 256-pixel
// input, about the least the detector knows as a face; each coarser level finds faces down to
// the size that the next finer level no longer holds whole.
constexpr double kLevelShares[] = {1.0, 1.0 / 2.3, 1.0 / 5.3};

// Smallest face that a pass finds reliably, as a share of the side it looks at.
constexpr double kSmallestFaceShare = 1.0 / 18.0;

// A level of tiles is searched only when its tiles are at least this much smaller than the
// level above: a smaller step finds hardly any face that the level above misses.
constexpr double kLeastLevelStep = 1.5;

// A box this close to a tile border that is not the picture's border belongs to a face cut
// by the tile; a neighbouring tile sees it whole.
constexpr float kCutMargin = 0.02f;

constexpr float kSameFaceOverlap = 0.3f;

// Detector boxes run from about the brow to the chin; these shares of a box's size add the
// forehead up to the hair line, the ears on each side and the underside of the chin.
constexpr float kPadAbove = 0.6f;
constexpr float kPadSide = 0.2f;
constexpr float kPadBelow = 0.12f;

// Positions of tiles of `length` along a side of `extent`, the last one flush with the end;
// neighbours share `overlap` pixels.
std::vector<int> tileStarts(int extent, int length, int overlap)
{
    if (extent <= length) {
        return {0};
    }
    const int stride = std::max(1, length - overlap);
    const int steps = (extent - length + stride - 1) / stride;
    std::vector<int> starts;
    for (int step = 0; step <= steps; ++step) {
        starts.push_back(std::min(step * stride, extent - length));
    }
    return starts;
}

// Runs task(0) ... task(count - 1) on one thread a core and returns when all are done, the
// calling thread joining in once it has done first(); a thread that finds no task left runs
// idle() while the others finish theirs. The first exception of a task is thrown here once the
// others have stopped.
template <typename Task, typename First, typename Idle>
void onEveryCore(size_t count, const Task &task, const First &first, const Idle &idle)
{
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto worker = [&] {
        try {
            for (size_t i = next++; i < count; i = next++) {
                task(i);
            }
            idle();
        } catch (...) {
            next = count;
            const std::lock_guard<std::mutex> lock(failureMutex);
            failure = failure ? failure : std::current_exception();
        }
    };
    const size_t threads = std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    for (size_t helper = 1; helper < threads; ++helper) {
        helpers.emplace_back(worker);
    }
    try {
        first();
    } catch (...) {
        next = count;
        const std::lock_guard<std::mutex> lock(failureMutex);
        failure = failure ? failure : std::current_exception();
    }
    worker();
    for (std::thread &helper : helpers) {
        helper.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

template <typename Task> void onEveryCore(size_t count, const Task &task)
{
    onEveryCore(
        count, task, [] {}, [] {});
}

// Reduces the rows of a picture to the search's copy as they are decoded, in bands whose edges
// fall on whole rows of both, so that the copy is the one that reducing the whole picture gives.
class BandedReduction {
public:
    BandedReduction(const cv::Mat &decoded, cv::Mat &work)
        : m_decoded(decoded)
        , m_work(work)
        , m_reduction(decoded.size(), work.size())
    {
        const int common = std::gcd(decoded.rows, work.rows);
        m_decodedUnit = decoded.rows / common;
        m_workUnit = work.rows / common;
        // Bands so coarse that they would leave the tiles little time are not worth it.
        if (m_workUnit > work.rows / 8) {
            m_decodedUnit = decoded.rows;
            m_workUnit = work.rows;
        }
    }

    // The rows of the copy complete once `decodedRows` rows of the picture are.
    int reduce(int decodedRows)
    {
        const int ready = decodedRows / m_decodedUnit * m_workUnit;
        if (ready > m_reduced) {
            m_reduction.reduceRows(m_decoded, m_work, m_reduced, ready);
            m_reduced = ready;
        }
        return m_reduced;
    }

private:
    const cv::Mat &m_decoded;
    cv::Mat &m_work;
    AreaReduction m_reduction;
    int m_decodedUnit;
    int m_workUnit;
    int m_reduced = 0;
};

// Where the candidates stand, largest first: a check reduces a square four times a
// candidate's side, so the large ones take longest, and started first they leave the cores
// evenly loaded at the end.
std::vector<size_t> largestFirst(const std::vector<ScoredBox> &candidates)
{
    std::vector<size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return candidates[a].box.area() > candidates[b].box.area(); });
    return order;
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

// The boxes of a picture's tiles, filled in by the threads that search them.
class DetectionPipeline::TileBoxes {
public:
    explicit TileBoxes(size_t tiles)
        : m_found(tiles)
    {
    }

    void add(size_t tile, std::vector<ScoredBox> boxes)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_found[tile] = std::move(boxes);
        ++m_searched;
    }

    bool complete() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_searched == m_found.size();
    }

    // The candidates of the tiles searched so far, those of one face merged.
    std::vector<ScoredBox> merged() const
    {
        std::vector<ScoredBox> all;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (const std::vector<ScoredBox> &inTile : m_found) {
                all.insert(all.end(), inTile.begin(), inTile.end());
            }
        }
        return BoxMerger(kSameFaceOverlap).merge(std::move(all));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::vector<ScoredBox>> m_found;
    size_t m_searched = 0;
};

// The checker's verdicts on the candidates checked so far. A verdict depends on nothing but
// the box and the picture, so a box checked before the last tile was searched needs no second
// look once it is.
class DetectionPipeline::CheckedBoxes {
public:
    std::optional<bool> verdictOn(const cv::Rect2f &box) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &[checked, confirmed] : m_verdicts) {
            if (checked == box) {
                return confirmed;
            }
        }
        return std::nullopt;
    }

    void remember(const cv::Rect2f &box, bool confirmed)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_verdicts.emplace_back(box, confirmed);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<cv::Rect2f, bool>> m_verdicts;
};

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
    return run(picture, picture.size());
}

std::vector<cv::Rect> DetectionPipeline::run(const cv::Mat &decoded, const cv::Size &stored) const
{
    if (decoded.empty() || stored.empty()) {
        return {};
    }
    const cv::Mat work = reducedCopy(decoded);
    CheckedBoxes checked;
    return facesIn(work, detectAtEveryScale(work, checked), stored, checked);
}

bool DetectionPipeline::runWhileDecoding(const cv::Size &decodedSize, const cv::Size &stored, const Decoding &decode,
                                         std::vector<cv::Rect> &faces) const
{
    faces.clear();
    if (decodedSize.empty() || stored.empty()) {
        return false;
    }
    cv::Mat decoded(decodedSize, CV_8UC3);
    if (m_finder->inputSide() <= 0) {
        if (!decode(decoded, [](int) {})) {
            return false;
        }
        faces = run(decoded, stored);
        return true;
    }
    const cv::Size workSize = reducedSize(decodedSize);
    cv::Mat work = workSize == decodedSize ? decoded : cv::Mat(workSize, CV_8UC3);
    BandedReduction reduction(decoded, work);
    RowGate gate;
    bool decodedWhole = false;
    const auto decodeAll = [&] {
        try {
            decodedWhole = decode(
                decoded, [&](int rows) { gate.open(work.data == decoded.data ? rows : reduction.reduce(rows)); });
        } catch (...) {
            gate.close();
            throw;
        }
        gate.close();
    };

    // Tiles in the order their rows come, each searched once they are there.
    const std::vector<cv::Rect> tiles = tilesOfEveryLevel(work.size(), m_finder->inputSide());
    std::vector<size_t> order(tiles.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return tiles[a].br().y < tiles[b].br().y; });
    TileBoxes found(tiles.size());
    CheckedBoxes checked;
    onEveryCore(
        tiles.size(),
        [&](size_t i) {
            const cv::Rect &tile = tiles[order[i]];
            if (gate.waitFor(tile.br().y)) {
                found.add(order[i], detectInTile(work, tile));
            }
        },
        decodeAll,
        [&] {
            // A candidate's surroundings may reach rows that are still being decoded.
            if (gate.waitFor(work.rows)) {
                checkAhead(work, found, checked);
            }
        });
    if (!decodedWhole) {
        return false;
    }
    faces = facesIn(work, found.merged(), stored, checked);
    return true;
}

std::vector<cv::Rect> DetectionPipeline::facesIn(const cv::Mat &work, const std::vector<ScoredBox> &candidates,
                                                 const cv::Size &stored, CheckedBoxes &checked) const
{
    // Per direction: rounding makes them differ for very thin pictures.
    const cv::Point2d scale(static_cast<double>(work.cols) / stored.width,
                            static_cast<double>(work.rows) / stored.height);
    std::vector<cv::Rect> faces;
    for (const ScoredBox &face : confirmed(work, candidates, checked)) {
        const cv::Rect box = coveringBox(face.box, scale, stored);
        if (!box.empty()) {
            faces.push_back(box);
        }
    }
    return faces;
}

int DetectionPipeline::decodingReduction(const cv::Size &stored) const
{
    // A cascade looks at every scale of the copy itself and misses faces on the softer copy
    // that a scaled decoding gives (2 of 12 portraits of the benchmark's collage).
    if (m_finder->inputSide() <= 0) {
        return 1;
    }
    int reduction = 1;
    while (reduction < 8 && std::max(stored.width, stored.height) / (2 * reduction) >= kWorkSide) {
        reduction *= 2;
    }
    return reduction;
}

cv::Size DetectionPipeline::reducedSize(const cv::Size &picture)
{
    const double scale = static_cast<double>(kWorkSide) / std::max(picture.width, picture.height);
    if (scale >= 1.0) {
        return picture;
    }
    // At least one pixel across, however thin the picture.
    return cv::Size(std::max(1, static_cast<int>(std::lround(picture.width * scale))),
                    std::max(1, static_cast<int>(std::lround(picture.height * scale))));
}

cv::Mat DetectionPipeline::reducedCopy(const cv::Mat &picture)
{
    const cv::Size reduced = reducedSize(picture.size());
    if (reduced == picture.size()) {
        return picture;
    }
    cv::Mat work(reduced, CV_8UC3);
    AreaReduction(picture.size(), reduced).reduceRows(picture, work, 0, reduced.height);
    return work;
}

std::vector<ScoredBox> DetectionPipeline::detectAtEveryScale(const cv::Mat &work, CheckedBoxes &checked) const
{
    if (m_finder->inputSide() <= 0) {
        return m_finder->detect(work);
    }
    const std::vector<cv::Rect> tiles = tilesOfEveryLevel(work.size(), m_finder->inputSide());
    TileBoxes found(tiles.size());
    // Tiles side by side: one pass is too small to keep two cores busy by itself.
    onEveryCore(
        tiles.size(), [&](size_t i) { found.add(i, detectInTile(work, tiles[i])); }, [] {},
        [&] { checkAhead(work, found, checked); });
    return found.merged();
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

void DetectionPipeline::checkAhead(const cv::Mat &work, const TileBoxes &found, CheckedBoxes &checked) const
{
    if (!m_checker) {
        return;
    }
    // One candidate at a time, so that the checks left once the last tile is done run on every
    // core instead of waiting for this one.
    const std::vector<ScoredBox> candidates = found.merged();
    for (const size_t i : largestFirst(candidates)) {
        const ScoredBox &candidate = candidates[i];
        if (found.complete()) {
            return;
        }
        if (!checked.verdictOn(candidate.box).has_value()) {
            checked.remember(candidate.box, m_checker->confirms(work, candidate.box));
        }
    }
}

std::vector<ScoredBox> DetectionPipeline::confirmed(const cv::Mat &work, const std::vector<ScoredBox> &candidates,
                                                    CheckedBoxes &checked) const
{
    if (!m_checker) {
        return candidates;
    }
    std::vector<char> confirmedOnes(candidates.size(), 0);
    std::vector<size_t> unchecked;
    for (const size_t i : largestFirst(candidates)) {
        const std::optional<bool> verdict = checked.verdictOn(candidates[i].box);
        if (verdict) {
            confirmedOnes[i] = *verdict ? 1 : 0;
        } else {
            unchecked.push_back(i);
        }
    }
    onEveryCore(unchecked.size(), [&](size_t j) {
        confirmedOnes[unchecked[j]] = m_checker->confirms(work, candidates[unchecked[j]].box) ? 1 : 0;
    });
    std::vector<ScoredBox> kept;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (confirmedOnes[i]) {
            kept.push_back(candidates[i]);
        }
    }
    return kept;
}

std::vector<cv::Rect> DetectionPipeline::tilesOfEveryLevel(const cv::Size &image, int inputSide)
{
    // The whole picture first, however small, then tiles of each level, but never smaller than
    // the detector's input: enlarging a tile adds no detail, only textures that pass for small
    // faces. In a small picture the finest level is the input size itself, while that is still
    // a step below the level before.
    const int longer = std::max(image.width, image.height);
    int coarser = longer;
    std::vector<cv::Rect> tiles{cv::Rect(cv::Point(0, 0), image)};
    for (size_t level = 1; level < std::size(kLevelShares); ++level) {
        const int side = std::max(inputSide, static_cast<int>(std::lround(longer * kLevelShares[level])));
        if (side * kLeastLevelStep > coarser) {
            break;
        }
        // Neighbours share the largest face that this level alone must find: the coarser
        // level finds the larger ones.
        const int overlap = static_cast<int>(std::ceil(coarser * kSmallestFaceShare * (1.0 + 2.0 * kCutMargin)));
        const std::vector<cv::Rect> ofLevel = tilesOfSide(image, side, overlap);
        tiles.insert(tiles.end(), ofLevel.begin(), ofLevel.end());
        coarser = side;
    }
    return tiles;
}

std::vector<cv::Rect> DetectionPipeline::tilesOfSide(const cv::Size &image, int side, int overlap)
{
    const int width = std::min(side, image.width);
    const int height = std::min(side, image.height);
    std::vector<cv::Rect> tiles;
    for (int top : tileStarts(image.height, height, overlap)) {
        for (int left : tileStarts(image.width, width, overlap)) {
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
