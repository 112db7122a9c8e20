#include "AreaReduction.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kChannels = 3;

using Lanes = float __attribute__((vector_size(16)));

// Added to and taken from a float of 0 to 2^22, it leaves that float rounded to the nearest
// whole number, halves to the even one, as OpenCV rounds.
constexpr float kRoundingBias = 0x1.8p23f;

// A share of a pixel below this is left out, as OpenCV does, so that rounding errors of the
// scale add no tap.
constexpr double kLeastShare = 1e-3;

} // namespace

AreaReduction::AreaReduction(const cv::Size &from, const cv::Size &to)
    : m_across(tapsFor(from.width, to.width))
    , m_down(tapsFor(from.height, to.height))
{
}

AreaReduction::Taps AreaReduction::tapsFor(int from, int to)
{
    CV_Assert(to > 0 && to <= from);
    const double scale = static_cast<double>(from) / to;
    Taps taps;
    taps.extent = from;
    taps.count = std::min(from, static_cast<int>(std::ceil(scale)) + 1);
    taps.first.resize(to);
    taps.weights.assign(static_cast<size_t>(to) * taps.count, 0.f);
    for (int i = 0; i < to; ++i) {
        const double start = i * scale;
        const double end = start + scale;
        const double cell = std::min(scale, from - start);
        const int lastWhole = std::min(static_cast<int>(std::floor(end)), from - 1);
        const int firstWhole = std::min(static_cast<int>(std::ceil(start)), lastWhole);
        std::vector<std::pair<int, double>> covered;
        if (firstWhole - start > kLeastShare) {
            covered.emplace_back(firstWhole - 1, firstWhole - start);
        }
        for (int pixel = firstWhole; pixel < lastWhole; ++pixel) {
            covered.emplace_back(pixel, 1.0);
        }
        if (end - lastWhole > kLeastShare) {
            covered.emplace_back(lastWhole, std::min({end - lastWhole, 1.0, cell}));
        }
        // Every pixel reads `count` taps; those past the covered ones weigh nothing, and the
        // run is moved back where it would leave the picture.
        const int first = std::min(covered.front().first, from - taps.count);
        taps.first[i] = first;
        for (const auto &[pixel, share] : covered) {
            taps.weights[static_cast<size_t>(i) * taps.count + (pixel - first)] = static_cast<float>(share / cell);
        }
    }
    return taps;
}

template <typename Store> void AreaReduction::reduce(const cv::Mat &from, int top, int bottom, const Store &store) const
{
    CV_Assert(from.type() == CV_8UC3 && from.cols == m_across.extent && from.rows == m_down.extent);
    switch (m_across.count) {
    case 1:
        return reduceWith<1>(from, top, bottom, store);
    case 2:
        return reduceWith<2>(from, top, bottom, store);
    case 3:
        return reduceWith<3>(from, top, bottom, store);
    case 4:
        return reduceWith<4>(from, top, bottom, store);
    default:
        return reduceWith<0>(from, top, bottom, store);
    }
}

template <int Count, typename Store>
void AreaReduction::reduceWith(const cv::Mat &from, int top, int bottom, const Store &store) const
{
    const int count = Count > 0 ? Count : m_across.count;
    const int sourceValues = from.cols * kChannels;
    const int width = static_cast<int>(m_across.first.size());
    // One float more, so that the last pixel's colours can be read as four lanes.
    std::vector<float> column(sourceValues + 1);
    for (int y = top; y < bottom; ++y) {
        // Down first: the rows of the picture are long and contiguous, so this part vectorises,
        // and across then works on one row of floats instead of on every row of the picture.
        std::fill(column.begin(), column.end(), 0.f);
        for (int tap = 0; tap < m_down.count; ++tap) {
            const float weight = m_down.weights[static_cast<size_t>(y) * m_down.count + tap];
            if (weight == 0.f) {
                continue;
            }
            const uchar *row = from.ptr<uchar>(m_down.first[y] + tap);
            for (int value = 0; value < sourceValues; ++value) {
                column[value] += weight * static_cast<float>(row[value]);
            }
        }
        for (int x = 0; x < width; ++x) {
            const float *weights = &m_across.weights[static_cast<size_t>(x) * count];
            const float *pixels = &column[static_cast<size_t>(m_across.first[x]) * kChannels];
            // Blue, green and red in the first three lanes; the fourth is the next pixel's blue.
            Lanes sum = {};
            for (int tap = 0; tap < count; ++tap) {
                Lanes colours;
                std::memcpy(&colours, pixels + tap * kChannels, sizeof colours);
                sum += weights[tap] * colours;
            }
            // The weights add up to one, so the mean of levels 0 to 255 stays within them.
            store(y, x, __builtin_convertvector((sum + kRoundingBias) - kRoundingBias, Levels));
        }
    }
}

void AreaReduction::reduceRows(const cv::Mat &from, cv::Mat &to, int top, int bottom) const
{
    reduce(from, top, bottom, [&to](int y, int x, const Levels &levels) {
        uchar *pixel = to.ptr<uchar>(y) + x * kChannels;
        pixel[0] = static_cast<uchar>(levels[0]);
        pixel[1] = static_cast<uchar>(levels[1]);
        pixel[2] = static_cast<uchar>(levels[2]);
    });
}

void AreaReduction::toNetworkInput(const cv::Mat &from, float *input, size_t rowStride) const
{
    constexpr float kPerLevel = 2.f / 255.f;
    reduce(from, 0, static_cast<int>(m_down.first.size()), [input, rowStride](int y, int x, const Levels &levels) {
        const Lanes values = __builtin_convertvector(levels, Lanes) * kPerLevel - 1.f;
        float *pixel = input + y * rowStride + static_cast<size_t>(x) * kChannels;
        pixel[0] = values[2];
        pixel[1] = values[1];
        pixel[2] = values[0];
    });
}
