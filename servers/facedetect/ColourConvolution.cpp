/*
 * Runs a 5x5, stride-2 convolution from three interleaved colours to 24 channels on x86-64 only,
 * choosing at run time between an AVX-512 and an AVX2 build of the same code. colourRows walks the
 * output rows, collects the input rows under each window, and handles whole groups of interior
 * pixels with colourPixels; a pixel whose window touches padding, or one left over at a row's end,
 * goes through colourPixelAtEdge instead. Input is rows of width × 3 floats, and output is rows of
 * outputWidth × 24 floats. On other processors available() is false and run writes nothing.
 */
#include "ColourConvolution.h"

#include "VectorLanes.h"

#include <utility>

namespace {

#if defined(__x86_64__)

constexpr size_t kColours = ColourConvolution::kColours;
constexpr size_t kChannels = ColourConvolution::kChannels;
constexpr size_t kWindow = ColourConvolution::kWindow;
constexpr long kStride = ColourConvolution::kStride;
// The 24 sums of one pixel fill kVectors registers of kLanes floats each.
constexpr size_t kVectors = kChannels / kLanes;

// top and left are signed so that window starts before the picture come out negative.
struct Layer {
    const float *filter;
    const float *bias;
    long top;
    long left;
    bool relu;
};

// P output pixels side by side, whose windows start at column `first` of the rows in `lines`
// (null for a row of padding) and lie wholly within them.
template <size_t P>
[[gnu::always_inline]] inline void colourPixels(const Layer &layer, const float *const lines[kWindow], long first,
                                                float *output)
{
    // Every sum starts from the bias, which the constructor pads to 24 floats.
    Lanes sum[P][kVectors];
    for (size_t p = 0; p < P; ++p) {
        for (size_t v = 0; v < kVectors; ++v) {
            sum[p][v] = load(layer.bias + v * kLanes);
        }
    }
    for (size_t ky = 0; ky < kWindow; ++ky) {
        // A padding row adds only zeros, so skipping it gives the same sum.
        if (!lines[ky]) {
            continue;
        }
        for (size_t kx = 0; kx < kWindow; ++kx) {
            for (size_t colour = 0; colour < kColours; ++colour) {
                // Weights for one window cell and colour, with channels contiguous. For example,
                // ky = 1, kx = 2, colour = 0 starts at (1·5 + 2)·3·24 = 504.
                const float *weights = layer.filter + ((ky * kWindow + kx) * kColours + colour) * kChannels;
                Lanes column[kVectors];
                for (size_t v = 0; v < kVectors; ++v) {
                    column[v] = load(weights + v * kLanes);
                }
                for (size_t p = 0; p < P; ++p) {
                    // Neighbouring output pixels start kStride = 2 input columns apart.
                    const long x = first + kStride * static_cast<long>(p) + static_cast<long>(kx);
                    const float value = lines[ky][x * static_cast<long>(kColours) + static_cast<long>(colour)];
                    for (size_t v = 0; v < kVectors; ++v) {
                        sum[p][v] += value * column[v];
                    }
                }
            }
        }
    }
    const Lanes zero = {};
    for (size_t p = 0; p < P; ++p) {
        for (size_t v = 0; v < kVectors; ++v) {
            // ReLU keeps each lane's maximum with zero.
            store(output + p * kChannels + v * kLanes) = layer.relu ? (sum[p][v] > zero ? sum[p][v] : zero) : sum[p][v];
        }
    }
}

// An output pixel whose window reaches into the padding: its window copied with zeros there.
[[gnu::always_inline]] inline void colourPixelAtEdge(const Layer &layer, const float *const lines[kWindow], long first,
                                                     size_t width, float *output)
{
    // A 5 × 15 copy of the window with no null rows, so colourPixels<1> reads it from column 0.
    float window[kWindow][kWindow * kColours];
    const float *windowLines[kWindow];
    for (size_t ky = 0; ky < kWindow; ++ky) {
        for (size_t kx = 0; kx < kWindow; ++kx) {
            const long x = first + static_cast<long>(kx);
            const bool inside = lines[ky] && x >= 0 && x < static_cast<long>(width);
            for (size_t colour = 0; colour < kColours; ++colour) {
                window[ky][kx * kColours + colour] =
                    inside ? lines[ky][x * static_cast<long>(kColours) + static_cast<long>(colour)] : 0.f;
            }
        }
        windowLines[ky] = window[ky];
    }
    colourPixels<1>(layer, windowLines, 0, output);
}

template <size_t P>
[[gnu::always_inline]] inline void colourRows(const Layer &layer, const float *input, float *output, size_t height,
                                              size_t width, size_t outputHeight, size_t outputWidth)
{
    const long lastColumn = static_cast<long>(width) - 1;
    for (size_t y = 0; y < outputHeight; ++y) {
        const float *lines[kWindow];
        for (size_t ky = 0; ky < kWindow; ++ky) {
            // Input row under window row ky. For example, y = 0, ky = 0, top = 2 gives row −2,
            // which is padding.
            const long row = kStride * static_cast<long>(y) + static_cast<long>(ky) - layer.top;
            const bool padding = row < 0 || row >= static_cast<long>(height);
            lines[ky] = padding ? nullptr : input + static_cast<size_t>(row) * width * kColours;
        }
        float *out = output + y * outputWidth * kChannels;
        size_t x = 0;
        while (x < outputWidth) {
            const long first = kStride * static_cast<long>(x) - layer.left;
            // Last input column the group's windows touch. For example, P = 3, first = 4: 4 + 2·2
            // + 4 = 12.
            const long reach = first + kStride * static_cast<long>(P - 1) + static_cast<long>(kWindow) - 1;
            // The group must lie wholly inside the picture and inside the row. Otherwise one pixel
            // takes the slower edge path, including the last few interior pixels when fewer than P
            // remain.
            if (first >= 0 && reach <= lastColumn && x + P <= outputWidth) {
                colourPixels<P>(layer, lines, first, out + x * kChannels);
                x += P;
            } else {
                colourPixelAtEdge(layer, lines, first, width, out + x * kChannels);
                ++x;
            }
        }
    }
}

// The target attribute lets these instructions appear in this function alone. run decides at run
// time whether to call it.
__attribute__((target("avx512f,avx512vl,fma"))) void colourAvx512(const Layer &layer, const float *input, float *output,
                                                                  size_t height, size_t width, size_t outputHeight,
                                                                  size_t outputWidth)
{
    colourRows<6>(layer, input, output, height, width, outputHeight, outputWidth);
}

__attribute__((target("avx2,fma"))) void colourAvx2(const Layer &layer, const float *input, float *output,
                                                    size_t height, size_t width, size_t outputHeight,
                                                    size_t outputWidth)
{
    colourRows<3>(layer, input, output, height, width, outputHeight, outputWidth);
}

#endif

} // namespace

bool ColourConvolution::available()
{
#if defined(__x86_64__)
    return vectorUnitOfThisProcessor() != VectorUnit::None;
#else
    return false;
#endif
}

ColourConvolution::ColourConvolution(std::vector<float> filter, std::vector<float> bias, uint32_t top, uint32_t left,
                                     bool relu)
    : m_filter(std::move(filter))
    , m_bias(std::move(bias))
    , m_top(top)
    , m_left(left)
    , m_relu(relu)
{
    // An empty bias becomes 24 zeros, meaning no bias.
    m_bias.resize(kChannels, 0.f);
}

void ColourConvolution::run(const float *input, float *output, size_t height, size_t width, size_t outputHeight,
                            size_t outputWidth)
{
#if defined(__x86_64__)
    const Layer layer{m_filter.data(), m_bias.data(), static_cast<long>(m_top), static_cast<long>(m_left), m_relu};
    // Any unit other than Avx512 takes the AVX2 build.
    if (vectorUnitOfThisProcessor() == VectorUnit::Avx512) {
        colourAvx512(layer, input, output, height, width, outputHeight, outputWidth);
    } else {
        colourAvx2(layer, input, output, height, width, outputHeight, outputWidth);
    }
#else
    (void)input;
    (void)output;
    (void)height;
    (void)width;
    (void)outputHeight;
    (void)outputWidth;
#endif
}
