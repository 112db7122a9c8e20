/*
 * Reports one box centred in every image, half its width and height, scored 0.9, with BlazeFace's
 * input side.
 */
#include "CentredFaceFinder.h"

namespace {
// The side of the back-camera BlazeFace model's input.
constexpr int blazeFaceInputSide = 256;
} // namespace

std::string CentredFaceFinder::name() const
{
    return "a face in the middle of every image";
}

int CentredFaceFinder::inputSide() const
{
    return blazeFaceInputSide;
}

std::vector<ScoredBox> CentredFaceFinder::detect(const cv::Mat &bgr) const
{
    const float width = static_cast<float>(bgr.cols);
    const float height = static_cast<float>(bgr.rows);
    // For a 640×480 image, this gives a box at 160,120 of size 320×240.
    return {{cv::Rect2f(width / 4, height / 4, width / 2, height / 2), 0.9f}};
}
