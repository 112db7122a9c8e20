#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Reduces 8-bit BGR pictures by area averaging: each pixel of the result is the mean of the
// part of the picture it covers, weighted by how much of each pixel it covers, rounded to the
// nearest level, as OpenCV's INTER_AREA reduction gives. The sums are added in another order, so
// a pixel whose mean falls on a half level may round the other way (and OpenCV rounds halves up
// when it reduces by a whole factor in both directions, where this rounds them to even). It is
// a few times faster than OpenCV's, which looks up each pixel's weight on its own, and it can
// write the detector's input directly.
class AreaReduction {
public:
    // From pictures of `from` to `to`, no larger in either direction.
    AreaReduction(const cv::Size &from, const cv::Size &to);

    // Rows [top, bottom) of `to` (CV_8UC3, of the size given), from the rows of `from` they cover.
    void reduceRows(const cv::Mat &from, cv::Mat &to, int top, int bottom) const;

    // The whole result as the detector's input: RGB floats in [-1, 1], the start of each row
    // `rowStride` floats after the one above.
    void toNetworkInput(const cv::Mat &from, float *input, size_t rowStride) const;

private:
    // The pixels of one direction (`extent` of them) that each pixel of the result covers:
    // `count` of them from `first[i]`, with their weights, which add up to one.
    struct Taps {
        int extent = 0;
        int count = 0;
        std::vector<int> first;
        std::vector<float> weights;
    };

    static Taps tapsFor(int from, int to);
    // Whether `from` is a BGR picture of the size this reduces.
    bool fits(const cv::Mat &from) const;
    // Hands each row of the result to `store` as levels, three floats a pixel.
    template <typename Store> void reduce(const cv::Mat &from, int top, int bottom, const Store &store) const;

    Taps m_across;
    Taps m_down;
};
