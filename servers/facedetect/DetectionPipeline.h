#pragma once

#include "FaceChecker.h"
#include "FaceDetector.h"

#include <opencv2/core/mat.hpp>

#include <memory>
#include <vector>

// Runs a detector over a picture of any size and answers in the picture's own pixels. Large
// pictures are searched on a reduced copy; a detector with a small fixed input also sees
// overlapping tiles at halving sizes, so that small faces fill enough of its input. When a
// checker is given, it must confirm every face. Every box is widened to the hair line and chin
// and kept inside the picture. Safe to run from several threads at once.
class DetectionPipeline {
public:
    explicit DetectionPipeline(std::unique_ptr<FaceDetector> finder, std::unique_ptr<FaceChecker> checker = nullptr);

    std::vector<cv::Rect> run(const cv::Mat &picture) const;

    // Which detectors run, for the log.
    std::string name() const;

private:
    std::vector<ScoredBox> detectAtEveryScale(const cv::Mat &work) const;
    std::vector<ScoredBox> confirmed(const cv::Mat &work, std::vector<ScoredBox> candidates) const;
    std::vector<ScoredBox> detectInTile(const cv::Mat &work, const cv::Rect &tile) const;
    static std::vector<cv::Rect> tilesOfSide(const cv::Size &image, int side);
    static cv::Mat reducedCopy(const cv::Mat &picture);
    static cv::Rect coveringBox(const cv::Rect2f &face, const cv::Point2d &scale, const cv::Size &picture);

    std::unique_ptr<FaceDetector> m_finder;
    std::unique_ptr<FaceChecker> m_checker;
};
