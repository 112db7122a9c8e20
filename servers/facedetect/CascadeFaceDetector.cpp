/*
 * Wraps an OpenCV cascade classifier: the constructor loads it and throws if that fails, and
 * detect turns a BGR picture into an equalised grey one, searches it at every scale under the
 * mutex, and gives each hit the number of overlapping hits that backed it as its score.
 */
#include "CascadeFaceDetector.h"

#include <opencv2/imgproc.hpp>

#include <stdexcept>

namespace {

constexpr double kScaleStep = 1.1;
// Overlapping hits that one face needs before it counts; fewer lets textures through.
constexpr int kMinNeighbours = 5;
constexpr int kMinFaceSide = 20;

std::string fileName(const std::string &path)
{
    // With no slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole path is kept.
    return path.substr(path.find_last_of('/') + 1);
}

} // namespace

CascadeFaceDetector::CascadeFaceDetector(const std::string &cascadePath)
    : m_name("cascade " + fileName(cascadePath))
{
    if (!m_cascade.load(cascadePath)) {
        throw std::runtime_error("cannot load the cascade " + cascadePath);
    }
}

std::string CascadeFaceDetector::name() const
{
    return m_name;
}

int CascadeFaceDetector::inputSide() const
{
    // Zero makes DetectionPipeline search the whole copy in one call, without tiles.
    return 0;
}

std::vector<ScoredBox> CascadeFaceDetector::detect(const cv::Mat &bgr) const
{
    if (bgr.empty()) {
        return {};
    }
    cv::Mat gray;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(gray, gray);

    std::vector<cv::Rect> hits;
    std::vector<int> neighbours;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cascade.detectMultiScale(gray, hits, neighbours, kScaleStep, kMinNeighbours, 0,
                                   cv::Size(kMinFaceSide, kMinFaceSide));
    }
    std::vector<ScoredBox> found;
    for (size_t i = 0; i < hits.size(); ++i) {
        ScoredBox face;
        face.box = cv::Rect2f(hits[i]);
        // Hits and neighbours come back the same length, one count for each hit.
        face.score = static_cast<float>(neighbours[i]);
        found.push_back(face);
    }
    return found;
}
