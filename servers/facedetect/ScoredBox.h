#pragma once

#include <opencv2/core/types.hpp>

// One face candidate: where it lies, in pixels of the image it was found in, and how sure the
// detector is of it (higher is surer; the scale is the detector's own).
struct ScoredBox {
    cv::Rect2f box;
    float score = 0.f;
};
