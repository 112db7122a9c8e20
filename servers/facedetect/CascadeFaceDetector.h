#pragma once

#include "FaceDetector.h"

#include <opencv2/objdetect.hpp>

#include <mutex>

// One of OpenCV's boosted cascades (Haar or LBP, frontal faces) from opencv-data. It needs no
// model download but misses many faces that are turned or unevenly lit.
class CascadeFaceDetector : public FaceDetector {
public:
    // Throws std::runtime_error when the file is not a cascade.
    explicit CascadeFaceDetector(const std::string &cascadePath);

    std::string name() const override;
    int inputSide() const override;
    std::vector<ScoredBox> detect(const cv::Mat &bgr) const override;

private:
    // A cascade keeps scratch buffers of its own, so one search at a time.
    mutable std::mutex m_mutex;
    mutable cv::CascadeClassifier m_cascade;
    std::string m_name;
};
