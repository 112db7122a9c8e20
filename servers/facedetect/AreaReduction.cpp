#include "AreaReduction.h"

#include "VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kChannels = 3;

// A pixel's three colours, and one float more.
using PixelLanes = float __attribute__((vector_size(16)));

// Added to and taken from a float of 0 to 2^22, it leaves that float rounded to the nearest
// whole number, halves to the even one, as OpenCV rounds.
constexpr float kRoundingBias = 0x1.8p23f;

// A share of a pixel below this is left out, as OpenCV does, so that rounding errors of the
// scale add no tap.
constexpr double kLeastShare = 1e-3;

// The rows of the picture that one row of the result covers, with their weights.
struct SourceRows {
    const uchar *const *rows;
    const float *weights;
    int count;
    int values;
};

// The pixels that each pixel of a row covers: `count` of them from `first[x]`.
struct Across {
    const int *first;
    const float *weights;
    int count;
    int width;
};

// Down first: the rows of the picture are long and contiguous, so this part vectorises, and
// across then works on one row of floats instead of on every row of the picture.
[[gnu::always_inline]] inline void addDown(const SourceRows &source, float *column)
{
    std::fill(column, column + source.values, 0.f);
    for (int tap = 0; tap < source.count; ++tap) {
        const float weight = source.weights[tap];
        if (weight == 0.f) {
            continue;
        }
        const uchar *row = source.rows[tap];
        for (int value = 0; value < source.values; ++value) {
            column[value] += weight * static_cast<float>(row[value]);
        }
    }
}

template <int Count>
[[gnu::always_inline]] inline void addAcross(const Across &across, const float *column, float *levels)
{
    const int count = Count > 0 ? Count : across.count;
    for (int x = 0; x < across.width; ++x) {
        const float *weights = &across.weights[static_cast<size_t>(x) * count];
        const float *pixels = &column[static_cast<size_t>(across.first[x]) * kChannels];
        // Blue, green and red in the first three lanes; the fourth is the next pixel's blue.
        PixelLanes sum = {};
        for (int tap = 0; tap < count; ++tap) {
            PixelLanes colours;
            std::memcpy(&colours, pixels + tap * kChannels, sizeof colours);
            sum += weights[tap] * colours;
        }
        // The weights add up to one, so the mean of levels 0 to 255 stays within them. The
        // fourth lane spills into the next pixel, which is written after it.
        const PixelLanes rounded = (sum + kRoundingBias) - kRoundingBias;
        std::memcpy(levels + static_cast<size_t>(x) * kChannels, &rounded, sizeof rounded);
    }
}

[[gnu::always_inline]] inline void reduceRowWith(const SourceRows &source, const Across &across, float *column,
                                                 float *levels)
{
    addDown(source, column);
    switch (across.count) {
    case 1:
        return addAcross<1>(across, column, levels);
    case 2:
        return addAcross<2>(across, column, levels);
    case 3:
        return addAcross<3>(across, column, levels);
    case 4:
        return addAcross<4>(across, column, levels);
    default:
        return addAcross<0>(across, column, levels);
    }
}

using RowReduction = void (*)(const SourceRows &, const Across &, float *, float *);

void reduceRow(const SourceRows &source, const Across &across, float *column, float *levels)
{
    reduceRowWith(source, across, column, levels);
}

#if defined(__x86_64__)
// The same sums, eight floats at a time; without fused multiply-adds, so that every processor
// rounds them alike.
__attribute__((target("avx2"))) void reduceRowAvx2(const SourceRows &source, const Across &across, float *column,
                                                   float *levels)
{
    reduceRowWith(source, across, column, levels);
}
#endif

RowReduction rowReductionOfThisProcessor()
{
#if defined(__x86_64__)
    if (vectorUnitOfThisProcessor() != VectorUnit::None) {
        return reduceRowAvx2;
    }
#endif
    return reduceRow;
}

// A row of blue, green and red levels as the detector's input: red, green and blue from -1 to 1.
template <typename Level> void writeInputRow(const Level *levels, int width, float *input)
{
    constexpr float kPerLevel = 2.f / 255.f;
    for (int value = 0; value < width * kChannels; value += kChannels) {
        input[value] = static_cast<float>(levels[value + 2]) * kPerLevel - 1.f;
        input[value + 1] = static_cast<float>(levels[value + 1]) * kPerLevel - 1.f;
        input[value + 2] = static_cast<float>(levels[value]) * kPerLevel - 1.f;
    }
}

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
    CV_Assert(fits(from));
    const int width = static_cast<int>(m_across.first.size());
    // One float more, so that the last pixel's colours can be read as four lanes.
    std::vector<float> column(static_cast<size_t>(from.cols) * kChannels + 1);
    std::vector<float> levels(static_cast<size_t>(width) * kChannels + 1);
    const RowReduction reduceRow = rowReductionOfThisProcessor();
    const Across across{m_across.first.data(), m_across.weights.data(), m_across.count, width};
    std::vector<const uchar *> rows(m_down.count);
    for (int y = top; y < bottom; ++y) {
        for (int tap = 0; tap < m_down.count; ++tap) {
            rows[tap] = from.ptr<uchar>(m_down.first[y] + tap);
        }
        const SourceRows source{rows.data(), &m_down.weights[static_cast<size_t>(y) * m_down.count], m_down.count,
                                from.cols * kChannels};
        reduceRow(source, across, column.data(), levels.data());
        store(y, levels.data());
    }
}

void AreaReduction::reduceRows(const cv::Mat &from, cv::Mat &to, int top, int bottom) const
{
    const int values = to.cols * kChannels;
    reduce(from, top, bottom, [&to, values](int y, const float *levels) {
        uchar *row = to.ptr<uchar>(y);
        for (int value = 0; value < values; ++value) {
            row[value] = static_cast<uchar>(levels[value]);
        }
    });
}

void AreaReduction::toNetworkInput(const cv::Mat &from, float *input, size_t rowStride) const
{
    const int width = static_cast<int>(m_across.first.size());
    const int height = static_cast<int>(m_down.first.size());
    if (width != from.cols || height != from.rows) {
        reduce(from, 0, height,
               [=](int y, const float *levels) { writeInputRow(levels, width, input + y * rowStride); });
        return;
    }
    // Nothing to average: the picture's own levels.
    CV_Assert(fits(from));
    for (int y = 0; y < height; ++y) {
        writeInputRow(from.ptr<uchar>(y), width, input + y * rowStride);
    }
}

bool AreaReduction::fits(const cv::Mat &from) const
{
    return from.type() == CV_8UC3 && from.cols == m_across.extent && from.rows == m_down.extent;
}
