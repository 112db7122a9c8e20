#pragma once

#include "FaceDetector.h"

#include <memory>

// Second opinion on a face candidate: a detector that must see a face at the same place when
// it is shown the candidate within a square of its surroundings, where a real face fills a
// share of the square that the detector knows well. Textures and animals that fooled the
// finder rarely fool a second network as well.
class FaceChecker {
public:
    explicit FaceChecker(std::unique_ptr<FaceDetector> detector);

    std::string name() const;
    bool confirms(const cv::Mat &bgr, const cv::Rect2f &candidate) const;

private:
    std::unique_ptr<FaceDetector> m_detector;
};
