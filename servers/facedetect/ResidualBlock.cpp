#include "ResidualBlock.h"

#include "VectorLanes.h"

#include <utility>

namespace {

#if defined(__x86_64__)

struct Weights {
    const float *depthwise;
    const float *depthwiseBias;
    const float *pointwise;
    const float *pointwiseBias;
};

// Channels First * kLanes .. (First + Count) * kLanes of the 3x3 depthwise convolution of row
// y into `row`, zeros outside the picture.
template <size_t C, size_t First, size_t Count>
[[gnu::always_inline]] inline void depthwiseChannels(const Weights &weights, const float *input, size_t y,
                                                     size_t height, size_t width, float *row)
{
    // In registers for the whole row: loading them for every pixel took a third of the time.
    Lanes taps[9][Count];
    for (size_t k = 0; k < 9; ++k) {
        for (size_t v = 0; v < Count; ++v) {
            taps[k][v] = load(weights.depthwise + k * C + (First + v) * kLanes);
        }
    }
    Lanes bias[Count];
    for (size_t v = 0; v < Count; ++v) {
        bias[v] = load(weights.depthwiseBias + (First + v) * kLanes);
    }
    const float *lines[3];
    for (size_t ky = 0; ky < 3; ++ky) {
        lines[ky] = (y + ky < 1 || y + ky > height) ? nullptr : input + (y + ky - 1) * width * C;
    }
    for (size_t x = 0; x < width; ++x) {
        Lanes sum[Count];
        for (size_t v = 0; v < Count; ++v) {
            sum[v] = bias[v];
        }
        for (size_t ky = 0; ky < 3; ++ky) {
            if (!lines[ky]) {
                continue;
            }
            for (size_t kx = 0; kx < 3; ++kx) {
                if (x + kx < 1 || x + kx > width) {
                    continue;
                }
                const float *pixel = lines[ky] + (x + kx - 1) * C + First * kLanes;
                for (size_t v = 0; v < Count; ++v) {
                    sum[v] += taps[ky * 3 + kx][v] * load(pixel + v * kLanes);
                }
            }
        }
        for (size_t v = 0; v < Count; ++v) {
            store(row + x * C + (First + v) * kLanes) = sum[v];
        }
    }
}

// The 3x3 depthwise convolution of row y into `row`, three registers of channels at a time so
// that their 27 taps stay in registers.
template <size_t C, size_t First = 0>
[[gnu::always_inline]] inline void depthwiseRow(const Weights &weights, const float *input, size_t y, size_t height,
                                                size_t width, float *row)
{
    constexpr size_t V = C / kLanes;
    constexpr size_t Count = V - First < 3 ? V - First : 3;
    depthwiseChannels<C, First, Count>(weights, input, y, height, width, row);
    if constexpr (First + Count < V) {
        depthwiseRow<C, First + Count>(weights, input, y, height, width, row);
    }
}

// Output pixels x .. x + P - 1 of a row: the 1x1 convolution of the depthwise row, the block's
// input added, clamped at zero. P pixels at once share each load of the weights.
template <size_t C, size_t P>
[[gnu::always_inline]] inline void pointwisePixels(const Weights &weights, const float *row, const float *residual,
                                                   float *output)
{
    constexpr size_t V = C / kLanes;
    Lanes sum[P][V];
    for (size_t p = 0; p < P; ++p) {
        for (size_t v = 0; v < V; ++v) {
            sum[p][v] = load(weights.pointwiseBias + v * kLanes) + load(residual + p * C + v * kLanes);
        }
    }
    for (size_t k = 0; k < C; ++k) {
        Lanes column[V];
        for (size_t v = 0; v < V; ++v) {
            column[v] = load(weights.pointwise + k * C + v * kLanes);
        }
        for (size_t p = 0; p < P; ++p) {
            const float value = row[p * C + k];
            for (size_t v = 0; v < V; ++v) {
                sum[p][v] += value * column[v];
            }
        }
    }
    const Lanes zero = {};
    for (size_t p = 0; p < P; ++p) {
        for (size_t v = 0; v < V; ++v) {
            store(output + p * C + v * kLanes) = sum[p][v] > zero ? sum[p][v] : zero;
        }
    }
}

template <size_t C, size_t P>
[[gnu::always_inline]] inline void blockRows(const Weights &weights, const float *input, float *output, size_t height,
                                             size_t width, float *row)
{
    for (size_t y = 0; y < height; ++y) {
        depthwiseRow<C>(weights, input, y, height, width, row);
        const float *residual = input + y * width * C;
        float *out = output + y * width * C;
        size_t x = 0;
        for (; x + P <= width; x += P) {
            pointwisePixels<C, P>(weights, row + x * C, residual + x * C, out + x * C);
        }
        for (; x < width; ++x) {
            pointwisePixels<C, 1>(weights, row + x * C, residual + x * C, out + x * C);
        }
    }
}

// One build of the kernel for each instruction set, chosen when the program runs: AVX-512's 32
// registers hold four pixels' sums, AVX2's 16 hold fewer.
__attribute__((target("avx512f,avx512vl,fma"))) void
blocks24Avx512(const Weights &weights, const float *input, float *output, size_t height, size_t width, float *row)
{
    blockRows<24, 4>(weights, input, output, height, width, row);
}

__attribute__((target("avx512f,avx512vl,fma"))) void
blocks48Avx512(const Weights &weights, const float *input, float *output, size_t height, size_t width, float *row)
{
    blockRows<48, 4>(weights, input, output, height, width, row);
}

__attribute__((target("avx2,fma"))) void blocks24Avx2(const Weights &weights, const float *input, float *output,
                                                      size_t height, size_t width, float *row)
{
    blockRows<24, 3>(weights, input, output, height, width, row);
}

using Kernel = void (*)(const Weights &, const float *, float *, size_t, size_t, float *);

// AVX2 has too few registers for four pixels of 48 channels, and XNNPACK is as fast as these
// kernels on the 96-channel blocks.
Kernel kernelFor(size_t channels)
{
    switch (vectorUnitOfThisProcessor()) {
    case VectorUnit::Avx512:
        return channels == 24 ? blocks24Avx512 : channels == 48 ? blocks48Avx512 : nullptr;
    case VectorUnit::Avx2:
        return channels == 24 ? blocks24Avx2 : nullptr;
    case VectorUnit::None:
        break;
    }
    return nullptr;
}

#endif

} // namespace

bool ResidualBlock::available(size_t channels)
{
#if defined(__x86_64__)
    return kernelFor(channels) != nullptr;
#else
    (void)channels;
    return false;
#endif
}

ResidualBlock::ResidualBlock(size_t channels, std::vector<float> depthwise, std::vector<float> depthwiseBias,
                             std::vector<float> pointwise, std::vector<float> pointwiseBias)
    : m_channels(channels)
    , m_depthwise(std::move(depthwise))
    , m_depthwiseBias(std::move(depthwiseBias))
    , m_pointwise(std::move(pointwise))
    , m_pointwiseBias(std::move(pointwiseBias))
{
    m_depthwiseBias.resize(channels, 0.f);
    m_pointwiseBias.resize(channels, 0.f);
}

void ResidualBlock::run(const float *input, float *output, size_t height, size_t width, size_t, size_t)
{
#if defined(__x86_64__)
    m_row.resize(width * m_channels);
    const Weights weights{m_depthwise.data(), m_depthwiseBias.data(), m_pointwise.data(), m_pointwiseBias.data()};
    kernelFor(m_channels)(weights, input, output, height, width, m_row.data());
#else
    (void)input;
    (void)output;
    (void)height;
    (void)width;
#endif
}
