#pragma once

#include "FaceDetector.h"

// Stands in for the networks and answers at once: one face in the middle of every image it is
// shown, half its size. Its input side is BlazeFace's, so the service decodes at the same
// reduced scale and the pipeline cuts the same tiles as with the real detector.
class CentredFaceFinder : public FaceDetector {
public:
    std::string name() const override;
    int inputSide() const override;
    std::vector<ScoredBox> detect(const cv::Mat &bgr) const override;
};
