/*
 * Builds the collage once, in the constructor, and keeps each pasted portrait's rectangle so that
 * tally can score a detector's boxes against them. The background is stretched to the 4000 x 3000
 * canvas, and the portraits are pasted at the twelve heights, cycling through the given
 * photographs. tally then counts which rectangles hold a box's centre.
 */
#include "PortraitCollage.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <stdexcept>

namespace {

const cv::Size kCanvas(4000, 3000);
constexpr int kGap = 40;
// Portrait heights in pixels; the face takes roughly a third to a half of it.
const int kHeights[] = {60, 80, 100, 130, 170, 220, 290, 380, 500, 650, 850, 1100};

cv::Mat readPicture(const std::string &path)
{
    cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
    if (picture.empty()) {
        throw std::runtime_error("cannot read " + path);
    }
    return picture;
}

} // namespace

PortraitCollage::PortraitCollage(const std::string &backgroundPath, const std::vector<std::string> &portraitPaths)
{
    cv::resize(readPicture(backgroundPath), m_picture, kCanvas, 0, 0, cv::INTER_CUBIC);
    std::vector<cv::Mat> portraits;
    for (const std::string &path : portraitPaths) {
        portraits.push_back(readPicture(path));
    }
    // Left to right in rows, smallest first; a row ends where the next portrait would not fit.
    cv::Point at(kGap, kGap);
    int rowHeight = 0;
    for (size_t i = 0; i < std::size(kHeights); ++i) {
        // portraitPaths must hold at least one path for this modulo; with four photographs,
        // heights 60 and 500 both use the first.
        const cv::Mat &source = portraits[i % portraits.size()];
        const int height = kHeights[i];
        // Keeps the source's aspect ratio with integer division: a 600 x 800 portrait at height
        // 100 becomes 600*100/800 = 75 pixels wide.
        const int width = source.cols * height / source.rows;
        // The next row starts below the tallest portrait of the current row, one gap further down.
        if (at.x + width + kGap > kCanvas.width) {
            at = cv::Point(kGap, at.y + rowHeight + kGap);
            rowHeight = 0;
        }
        const cv::Rect place(at, cv::Size(width, height));
        // The first portrait that would run past the bottom ends the loop, so neither it nor any
        // larger height is placed; m_placed holds only what was pasted.
        if (place.br().y > kCanvas.height) {
            break;
        }
        // Resizes straight into the region of m_picture, so the portrait is written into the
        // canvas with no copy afterwards.
        cv::resize(source, m_picture(place), place.size(), 0, 0, cv::INTER_AREA);
        m_placed.push_back(place);
        at.x += width + kGap;
        rowHeight = std::max(rowHeight, height);
    }
}

PortraitCollage::Tally PortraitCollage::tally(const std::vector<cv::Rect> &faces) const
{
    Tally tally;
    std::vector<int> hits(m_placed.size(), 0);
    for (const cv::Rect &face : faces) {
        // A box is judged by its centre alone, so a box much larger than the portrait still counts
        // as on it.
        const cv::Point centre(face.x + face.width / 2, face.y + face.height / 2);
        bool onPortrait = false;
        for (size_t i = 0; i < m_placed.size(); ++i) {
            if (m_placed[i].contains(centre)) {
                ++hits[i];
                onPortrait = true;
            }
        }
        tally.stray += onPortrait ? 0 : 1;
    }
    for (size_t i = 0; i < m_placed.size(); ++i) {
        if (hits[i] > 0) {
            ++tally.found;
            // Extra boxes on one portrait count as stray: three boxes on one portrait add 1 to
            // found and 2 to stray.
            tally.stray += hits[i] - 1;
            // m_placed follows kHeights, which ascend, so the first portrait with a hit is the
            // smallest one found.
            if (tally.smallestFoundHeight == 0) {
                tally.smallestFoundHeight = m_placed[i].height;
            }
        }
    }
    return tally;
}
