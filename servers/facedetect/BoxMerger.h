#pragma once

#include "ScoredBox.h"

#include <vector>

// Folds overlapping candidates of the same face into one box. The candidates that overlap the
// surest one closely become their score-weighted mean, which is steadier than the single best
// box; a candidate that lies mostly inside a surer one, or holds it, is dropped: that is the
// same face cut by a tile border.
class BoxMerger {
public:
    explicit BoxMerger(float minOverlap);

    std::vector<ScoredBox> merge(std::vector<ScoredBox> candidates) const;

private:
    // Area of the intersection over the area of the union; 0 for disjoint boxes.
    static float intersectionOverUnion(const cv::Rect2f &a, const cv::Rect2f &b);
    static bool oneHoldsOther(const cv::Rect2f &a, const cv::Rect2f &b);

    float m_minOverlap;
};
