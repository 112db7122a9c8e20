/*
 * Merges overlapping face candidates into one box per face. merge sorts the candidates by falling
 * score and lets each one that is still untaken start a cluster. Boxes overlapping it enough join
 * the cluster, and boxes mostly inside it are dropped. weightedMean then averages each cluster's
 * edges by score.
 */
#include "BoxMerger.h"

#include <algorithm>

namespace {

// The share of the smaller box that must lie inside the other for it to be discarded.
constexpr float kContainedShare = 0.7f;

ScoredBox weightedMean(const std::vector<ScoredBox> &cluster)
{
    float weight = 0.f;
    float left = 0.f, top = 0.f, right = 0.f, bottom = 0.f;
    for (const ScoredBox &member : cluster) {
        weight += member.score;
        left += member.score * member.box.x;
        top += member.score * member.box.y;
        right += member.score * (member.box.x + member.box.width);
        // For example, scores 0.9 and 0.6 with left edges 10 and 20 give a merged left of (9 + 12)
        // / 1.5 = 14.
        bottom += member.score * (member.box.y + member.box.height);
    }
    ScoredBox mean;
    mean.box = cv::Rect2f(left / weight, top / weight, (right - left) / weight, (bottom - top) / weight);
    // After the sort, the first member has the highest score, and the cluster keeps that score.
    mean.score = cluster.front().score;
    return mean;
}

} // namespace

BoxMerger::BoxMerger(float minOverlap)
    : m_minOverlap(minOverlap)
{
}

std::vector<ScoredBox> BoxMerger::merge(std::vector<ScoredBox> candidates) const
{
    std::sort(candidates.begin(), candidates.end(),
              [](const ScoredBox &a, const ScoredBox &b) { return a.score > b.score; });
    std::vector<ScoredBox> merged;
    std::vector<bool> taken(candidates.size(), false);
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (taken[i]) {
            continue;
        }
        std::vector<ScoredBox> cluster{candidates[i]};
        for (size_t j = i + 1; j < candidates.size(); ++j) {
            if (taken[j]) {
                continue;
            }
            if (intersectionOverUnion(candidates[i].box, candidates[j].box) > m_minOverlap) {
                taken[j] = true;
                cluster.push_back(candidates[j]);
            } else if (oneHoldsOther(candidates[i].box, candidates[j].box)) {
                taken[j] = true;
            }
        }
        merged.push_back(weightedMean(cluster));
    }
    return merged;
}

float BoxMerger::intersectionOverUnion(const cv::Rect2f &a, const cv::Rect2f &b)
{
    const float common = (a & b).area();
    const float all = a.area() + b.area() - common;
    // Two empty boxes have no union and count as not overlapping.
    return all > 0.f ? common / all : 0.f;
}

bool BoxMerger::oneHoldsOther(const cv::Rect2f &a, const cv::Rect2f &b)
{
    const float smaller = std::min(a.area(), b.area());
    return smaller > 0.f && (a & b).area() / smaller > kContainedShare;
}
