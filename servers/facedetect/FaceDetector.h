#pragma once

#include "ScoredBox.h"

#include <opencv2/core/mat.hpp>

#include <string>
#include <vector>

// Finds faces in one image. Boxes cover at least the eyes, nose and mouth, about from the brow
// to the chin; the pipeline widens them to the hair line and ears. Implementations are safe
// to call from several threads at once.
class FaceDetector {
public:
    virtual ~FaceDetector() = default;

    // Says which detector this is, for the log.
    virtual std::string name() const = 0;

    // Side of the square that one pass of the detector looks at, so that the pipeline can cut
    // tiles that suit it; 0 when the detector searches every scale of an image by itself.
    virtual int inputSide() const = 0;

    // Faces in an 8-bit BGR image, in pixels of that image.
    virtual std::vector<ScoredBox> detect(const cv::Mat &bgr) const = 0;
};
