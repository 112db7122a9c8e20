#include "FaceChecker.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Side of the square shown to the detector, in candidate sides: the face then fills about a
// quarter of it, with hair, ears and shoulders around.
constexpr float kSurroundings = 4.f;

} // namespace

FaceChecker::FaceChecker(std::unique_ptr<FaceDetector> detector)
    : m_detector(std::move(detector))
{
}

std::string FaceChecker::name() const
{
    return m_detector->name();
}

bool FaceChecker::confirms(const cv::Mat &bgr, const cv::Rect2f &candidate) const
{
    const cv::Point2f centre = (candidate.tl() + candidate.br()) * 0.5f;
    const int side =
        std::max(1, static_cast<int>(std::lround(kSurroundings * std::max(candidate.width, candidate.height))));
    const cv::Rect square(static_cast<int>(std::lround(centre.x)) - side / 2,
                          static_cast<int>(std::lround(centre.y)) - side / 2, side, side);
    const cv::Rect inside = square & cv::Rect(0, 0, bgr.cols, bgr.rows);
    if (inside.empty()) {
        return false;
    }
    // Whatever of the square lies outside the image stays black, as in a letterbox; a square
    // inside the image is looked at where it lies.
    cv::Mat surroundings = bgr(inside);
    if (inside != square) {
        surroundings = cv::Mat(side, side, bgr.type(), cv::Scalar::all(0));
        bgr(inside).copyTo(surroundings(inside - square.tl()));
    }

    const cv::Rect2f local(candidate.x - static_cast<float>(square.x), candidate.y - static_cast<float>(square.y),
                           candidate.width, candidate.height);
    for (const ScoredBox &face : m_detector->detect(surroundings)) {
        if (local.contains((face.box.tl() + face.box.br()) * 0.5f)) {
            return true;
        }
    }
    return false;
}
