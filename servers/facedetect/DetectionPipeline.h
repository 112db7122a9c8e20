#pragma once

#include "FaceChecker.h"
#include "FaceDetector.h"

#include <opencv2/core/mat.hpp>

#include <functional>
#include <memory>
#include <vector>

// Runs a detector over a picture of any size and answers in the picture's own pixels. Large
// pictures are searched on a reduced copy; a detector with a small fixed input also sees
// overlapping tiles at shrinking sizes, so that small faces fill enough of its input, and the
// tiles are searched on every core. When a checker is given, it must confirm every face; a
// core that has no tile left checks the candidates found so far while the others finish
// theirs. Every box is widened to the hair line and chin and kept inside the picture. Safe to
// run from several threads at once.
class DetectionPipeline {
public:
    explicit DetectionPipeline(std::unique_ptr<FaceDetector> finder, std::unique_ptr<FaceChecker> checker = nullptr);

    // Longer side of the copy that is searched: enough for faces of 1/100 of the picture's side.
    static constexpr int kWorkSide = 1600;

    std::vector<cv::Rect> run(const cv::Mat &picture) const;
    // `decoded` is the stored picture, possibly decoded at a reduced scale; the faces come in
    // pixels of the picture as stored.
    std::vector<cv::Rect> run(const cv::Mat &decoded, const cv::Size &stored) const;
    // Fills `decoded` from the top, calling rowsDone(rows) as rows come; false when it fails.
    using Decoding = std::function<bool(cv::Mat &decoded, const std::function<void(int)> &rowsDone)>;
    // The same as run() for a picture of decodedSize that decode fills in: each tile is searched
    // as soon as its rows are there, on the cores that the decoding leaves, and the faces are
    // those that run() gives once the picture is whole. False, with no faces, when decode fails.
    bool runWhileDecoding(const cv::Size &decodedSize, const cv::Size &stored, const Decoding &decode,
                          std::vector<cv::Rect> &faces) const;
    // How much a JPEG decoder may shrink a picture of that size (1, 2, 4 or 8) and still give
    // the search all the pixels it uses.
    int decodingReduction(const cv::Size &stored) const;

    // Which detectors run, for the log.
    std::string name() const;

private:
    class TileBoxes;
    class CheckedBoxes;

    std::vector<ScoredBox> detectAtEveryScale(const cv::Mat &work, CheckedBoxes &checked) const;
    std::vector<cv::Rect> facesIn(const cv::Mat &work, const std::vector<ScoredBox> &candidates, const cv::Size &stored,
                                  CheckedBoxes &checked) const;
    static cv::Size reducedSize(const cv::Size &picture);
    // Checks the candidates of the tiles searched so far, while other cores finish the last
    // tiles.
    void checkAhead(const cv::Mat &work, const TileBoxes &found, CheckedBoxes &checked) const;
    std::vector<ScoredBox> confirmed(const cv::Mat &work, const std::vector<ScoredBox> &candidates,
                                     CheckedBoxes &checked) const;
    std::vector<ScoredBox> detectInTile(const cv::Mat &work, const cv::Rect &tile) const;
    static std::vector<cv::Rect> tilesOfEveryLevel(const cv::Size &image, int inputSide);
    static std::vector<cv::Rect> tilesOfSide(const cv::Size &image, int side, int overlap);
    static cv::Mat reducedCopy(const cv::Mat &picture);
    static cv::Rect coveringBox(const cv::Rect2f &face, const cv::Point2d &scale, const cv::Size &picture);

    std::unique_ptr<FaceDetector> m_finder;
    std::unique_ptr<FaceChecker> m_checker;
};
