#pragma once

#include <opencv2/core/mat.hpp>

#include <string>
#include <vector>

// A 12-megapixel picture made of shipped photographs: a face-free background with single-face
// portraits pasted in at a range of sizes, so that one picture shows from which face size on
// a detector finds faces in a large photo.
class PortraitCollage {
public:
    struct Tally {
        int found = 0; // portraits with a box on them
        int stray = 0; // boxes on the background or second boxes on a portrait
        int smallestFoundHeight = 0;
    };

    PortraitCollage(const std::string &backgroundPath, const std::vector<std::string> &portraitPaths);

    const cv::Mat &picture() const { return m_picture; }
    int portraits() const { return static_cast<int>(m_placed.size()); }
    Tally tally(const std::vector<cv::Rect> &faces) const;

private:
    cv::Mat m_picture;
    std::vector<cv::Rect> m_placed;
};
