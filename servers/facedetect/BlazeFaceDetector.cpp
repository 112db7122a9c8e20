#include "BlazeFaceDetector.h"

#include "AreaReduction.h"
#include "BoxMerger.h"
#include "OnnxModel.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// The two anchor layouts of BlazeFace: a 16x16 grid with 2 anchors a cell (512 boxes) and an
// 8x8 grid with 6 anchors a cell (384 boxes), both over the whole input.
constexpr int kFineCells = 16;
constexpr int kFineAnchors = 2;
constexpr int kCoarseCells = 8;
constexpr int kCoarseAnchors = 6;

// Candidates of one face overlap this much in MediaPipe's own post-processing.
constexpr float kSameFaceOverlap = 0.3f;

float sigmoid(float logit)
{
    // Clipped as MediaPipe does, so that extreme logits cannot overflow.
    return 1.f / (1.f + std::exp(-std::clamp(logit, -100.f, 100.f)));
}

// The output with `rows` anchors and `columns` values each, as a rows x columns matrix over the
// network's buffer.
cv::Mat outputWith(const std::vector<XnnpackNetwork::Output> &outputs, int rows, int columns)
{
    for (const XnnpackNetwork::Output &output : outputs) {
        if (output.values.size() == static_cast<size_t>(rows) * columns) {
            return cv::Mat(rows, columns, CV_32F, const_cast<float *>(output.values.data()));
        }
    }
    return cv::Mat();
}

} // namespace

BlazeFaceDetector::BlazeFaceDetector(const std::string &modelPath, int inputSide, float minScore)
    : m_inputSide(inputSide)
    , m_minScore(minScore)
{
    const OnnxModel model = OnnxModel::fromFile(modelPath);
    for (int core = 0; core < std::max(1, static_cast<int>(std::thread::hardware_concurrency())); ++core) {
        m_nets.push_back(std::make_unique<XnnpackNetwork>(model));
        m_idleNets.push_back(m_idleNets.size());
    }
}

std::string BlazeFaceDetector::name() const
{
    const std::string side = std::to_string(m_inputSide);
    return "BlazeFace " + side + "x" + side;
}

int BlazeFaceDetector::inputSide() const
{
    return m_inputSide;
}

std::vector<ScoredBox> BlazeFaceDetector::detect(const cv::Mat &bgr) const
{
    if (bgr.empty()) {
        return {};
    }
    const float pixelsPerUnit = static_cast<float>(std::max(bgr.cols, bgr.rows));
    const size_t net = takeNet();
    std::vector<ScoredBox> found;
    try {
        fillInput(bgr, *m_nets[net]);
        found = decode(m_nets[net]->run(), pixelsPerUnit);
    } catch (...) {
        giveBack(net);
        throw;
    }
    giveBack(net);
    return found;
}

void BlazeFaceDetector::fillInput(const cv::Mat &bgr, XnnpackNetwork &net) const
{
    // Letterbox into the top-left corner, so that one unit of the network's output is the
    // longer side of the image in both directions.
    const int longer = std::max(bgr.cols, bgr.rows);
    const double scale = static_cast<double>(m_inputSide) / longer;
    const cv::Size fitted(std::clamp(static_cast<int>(std::lround(bgr.cols * scale)), 1, m_inputSide),
                          std::clamp(static_cast<int>(std::lround(bgr.rows * scale)), 1, m_inputSide));

    // The network takes RGB floats in [-1, 1]; the letterbox's black is -1.
    cv::Mat pixels(m_inputSide, m_inputSide, CV_32FC3, net.input(m_inputSide, m_inputSide));
    if (scale <= 1.0) {
        AreaReduction(bgr.size(), fitted).toNetworkInput(bgr, pixels.ptr<float>(), pixels.step1());
    } else {
        cv::Mat enlarged;
        cv::resize(bgr, enlarged, fitted, 0, 0, cv::INTER_LINEAR);
        cv::cvtColor(enlarged, enlarged, cv::COLOR_BGR2RGB);
        enlarged.convertTo(pixels(cv::Rect(cv::Point(0, 0), fitted)), CV_32FC3, 2.0 / 255.0, -1.0);
    }
    const cv::Scalar black = cv::Scalar::all(-1.0);
    pixels(cv::Rect(fitted.width, 0, m_inputSide - fitted.width, fitted.height)).setTo(black);
    pixels.rowRange(fitted.height, m_inputSide).setTo(black);
}

size_t BlazeFaceDetector::takeNet() const
{
    std::unique_lock<std::mutex> lock(m_netMutex);
    m_netReturned.wait(lock, [this] { return !m_idleNets.empty(); });
    const size_t net = m_idleNets.back();
    m_idleNets.pop_back();
    return net;
}

void BlazeFaceDetector::giveBack(size_t net) const
{
    {
        std::lock_guard<std::mutex> lock(m_netMutex);
        m_idleNets.push_back(net);
    }
    m_netReturned.notify_one();
}

std::vector<ScoredBox> BlazeFaceDetector::decode(const std::vector<XnnpackNetwork::Output> &outputs,
                                                 float pixelsPerUnit) const
{
    const AnchorGrid fine{kFineCells, kFineAnchors};
    const AnchorGrid coarse{kCoarseCells, kCoarseAnchors};
    std::vector<ScoredBox> found;
    for (const AnchorGrid &grid : {fine, coarse}) {
        const int anchors = grid.cells * grid.cells * grid.anchorsPerCell;
        const cv::Mat scores = outputWith(outputs, anchors, 1);
        const cv::Mat boxes = outputWith(outputs, anchors, 16);
        if (!scores.empty() && !boxes.empty()) {
            decodeGrid(scores, boxes, grid, pixelsPerUnit, found);
        }
    }
    return BoxMerger(kSameFaceOverlap).merge(found);
}

void BlazeFaceDetector::decodeGrid(const cv::Mat &scores, const cv::Mat &boxes, const AnchorGrid &grid,
                                   float pixelsPerUnit, std::vector<ScoredBox> &found) const
{
    // Box values are offsets and sizes in input pixels around the anchor's cell centre.
    const float unitsPerInputPixel = 1.f / static_cast<float>(m_inputSide);
    for (int anchor = 0; anchor < scores.rows; ++anchor) {
        const float score = sigmoid(scores.at<float>(anchor));
        if (score < m_minScore) {
            continue;
        }
        const int cell = anchor / grid.anchorsPerCell;
        const float anchorX = (static_cast<float>(cell % grid.cells) + 0.5f) / grid.cells;
        const float anchorY = (static_cast<float>(cell / grid.cells) + 0.5f) / grid.cells;
        const float *values = boxes.ptr<float>(anchor);
        const float centreX = anchorX + values[0] * unitsPerInputPixel;
        const float centreY = anchorY + values[1] * unitsPerInputPixel;
        const float width = values[2] * unitsPerInputPixel;
        const float height = values[3] * unitsPerInputPixel;
        // A box larger than twice the image is noise, not a face.
        if (!std::isfinite(centreX + centreY + width + height) || width <= 0.f || height <= 0.f || width > 2.f ||
            height > 2.f) {
            continue;
        }
        ScoredBox candidate;
        candidate.box = cv::Rect2f((centreX - width / 2.f) * pixelsPerUnit, (centreY - height / 2.f) * pixelsPerUnit,
                                   width * pixelsPerUnit, height * pixelsPerUnit);
        candidate.score = score;
        found.push_back(candidate);
    }
}
