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

// The block's input and output sizes, and the rows it works in.
struct Rows {
    size_t height;
    size_t width;
    size_t outputHeight;
    size_t outputWidth;
    // The depthwise result of the output row being finished, and for a halving block the input
    // pooled to that row.
    float *row;
    float *pooled;
};

// Where the depthwise window of output pixel 0 starts: one pixel before it at stride 1, on it
// at stride 2, whose padding is below and to the right.
template <size_t S> constexpr size_t kWindowStart = S == 1 ? 1 : 0;

// Channels First * kLanes .. (First + Count) * kLanes of output row y of the 3x3 depthwise
// convolution at stride S into `row`, zeros outside the picture.
template <size_t C, size_t S, size_t First, size_t Count>
[[gnu::always_inline]] inline void depthwiseChannels(const Weights &weights, const float *input, size_t y,
                                                     const Rows &rows)
{
    constexpr size_t start = kWindowStart<S>;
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
        const size_t line = S * y + ky;
        lines[ky] = (line < start || line - start >= rows.height) ? nullptr : input + (line - start) * rows.width * C;
    }
    for (size_t x = 0; x < rows.outputWidth; ++x) {
        Lanes sum[Count];
        for (size_t v = 0; v < Count; ++v) {
            sum[v] = bias[v];
        }
        for (size_t ky = 0; ky < 3; ++ky) {
            if (!lines[ky]) {
                continue;
            }
            for (size_t kx = 0; kx < 3; ++kx) {
                const size_t column = S * x + kx;
                if (column < start || column - start >= rows.width) {
                    continue;
                }
                const float *pixel = lines[ky] + (column - start) * C + First * kLanes;
                for (size_t v = 0; v < Count; ++v) {
                    sum[v] += taps[ky * 3 + kx][v] * load(pixel + v * kLanes);
                }
            }
        }
        for (size_t v = 0; v < Count; ++v) {
            store(rows.row + x * C + (First + v) * kLanes) = sum[v];
        }
    }
}

// Output row y of the 3x3 depthwise convolution at stride S into `rows.row`, three registers of
// channels at a time so that their 27 taps stay in registers.
template <size_t C, size_t S, size_t First = 0>
[[gnu::always_inline]] inline void depthwiseRow(const Weights &weights, const float *input, size_t y, const Rows &rows)
{
    constexpr size_t V = C / kLanes;
    constexpr size_t Count = V - First < 3 ? V - First : 3;
    depthwiseChannels<C, S, First, Count>(weights, input, y, rows);
    if constexpr (First + Count < V) {
        depthwiseRow<C, S, First + Count>(weights, input, y, rows);
    }
}

// Output row y of the input's 2x2 max pooling at stride 2 into `rows.pooled`.
template <size_t C> [[gnu::always_inline]] inline void pooledRow(const float *input, size_t y, const Rows &rows)
{
    constexpr size_t V = C / kLanes;
    const float *top = input + 2 * y * rows.width * C;
    const float *bottom = top + rows.width * C;
    for (size_t x = 0; x < rows.outputWidth; ++x) {
        for (size_t v = 0; v < V; ++v) {
            const size_t left = 2 * x * C + v * kLanes;
            const size_t right = left + C;
            const Lanes upper = load(top + left) > load(top + right) ? load(top + left) : load(top + right);
            const Lanes lower = load(bottom + left) > load(bottom + right) ? load(bottom + left) : load(bottom + right);
            store(rows.pooled + x * C + v * kLanes) = upper > lower ? upper : lower;
        }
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

// S is the depthwise convolution's stride: 1, or 2 for a block that halves the picture and adds
// its input max pooled.
template <size_t C, size_t P, size_t S>
[[gnu::always_inline]] inline void blockRows(const Weights &weights, const float *input, float *output,
                                             const Rows &rows)
{
    for (size_t y = 0; y < rows.outputHeight; ++y) {
        depthwiseRow<C, S>(weights, input, y, rows);
        if constexpr (S == 2) {
            pooledRow<C>(input, y, rows);
        }
        const float *residual = S == 2 ? rows.pooled : input + y * rows.width * C;
        const float *row = rows.row;
        float *out = output + y * rows.outputWidth * C;
        size_t x = 0;
        for (; x + P <= rows.outputWidth; x += P) {
            pointwisePixels<C, P>(weights, row + x * C, residual + x * C, out + x * C);
        }
        for (; x < rows.outputWidth; ++x) {
            pointwisePixels<C, 1>(weights, row + x * C, residual + x * C, out + x * C);
        }
    }
}

// One build of the kernel for each instruction set, chosen when the program runs: AVX-512's 32
// registers hold four pixels' sums, AVX2's 16 hold fewer.
template <size_t S>
__attribute__((target("avx512f,avx512vl,fma"))) void blocks24Avx512(const Weights &weights, const float *input,
                                                                    float *output, const Rows &rows)
{
    blockRows<24, 4, S>(weights, input, output, rows);
}

__attribute__((target("avx512f,avx512vl,fma"))) void blocks48Avx512(const Weights &weights, const float *input,
                                                                    float *output, const Rows &rows)
{
    blockRows<48, 4, 1>(weights, input, output, rows);
}

template <size_t S>
__attribute__((target("avx2,fma"))) void blocks24Avx2(const Weights &weights, const float *input, float *output,
                                                      const Rows &rows)
{
    blockRows<24, 3, S>(weights, input, output, rows);
}

using Kernel = void (*)(const Weights &, const float *, float *, const Rows &);

// AVX2 has too few registers for four pixels of 48 channels, and XNNPACK is as fast as these
// kernels on the 96-channel blocks. Of the blocks that halve the picture, only the first keeps
// its channels; the others, which pad the pooled input with more, are left to XNNPACK.
Kernel kernelFor(size_t channels, bool halves)
{
    switch (vectorUnitOfThisProcessor()) {
    case VectorUnit::Avx512:
        if (channels == 24) {
            return halves ? blocks24Avx512<2> : blocks24Avx512<1>;
        }
        return channels == 48 && !halves ? blocks48Avx512 : nullptr;
    case VectorUnit::Avx2:
        if (channels == 24) {
            return halves ? blocks24Avx2<2> : blocks24Avx2<1>;
        }
        return nullptr;
    case VectorUnit::None:
        break;
    }
    return nullptr;
}

#endif

} // namespace

bool ResidualBlock::available(size_t channels, bool halves)
{
#if defined(__x86_64__)
    return kernelFor(channels, halves) != nullptr;
#else
    (void)channels;
    (void)halves;
    return false;
#endif
}

ResidualBlock::ResidualBlock(size_t channels, bool halves, std::vector<float> depthwise,
                             std::vector<float> depthwiseBias, std::vector<float> pointwise,
                             std::vector<float> pointwiseBias)
    : m_channels(channels)
    , m_halves(halves)
    , m_depthwise(std::move(depthwise))
    , m_depthwiseBias(std::move(depthwiseBias))
    , m_pointwise(std::move(pointwise))
    , m_pointwiseBias(std::move(pointwiseBias))
{
    m_depthwiseBias.resize(channels, 0.f);
    m_pointwiseBias.resize(channels, 0.f);
}

void ResidualBlock::run(const float *input, float *output, size_t height, size_t width, size_t outputHeight,
                        size_t outputWidth)
{
#if defined(__x86_64__)
    m_row.resize(outputWidth * m_channels);
    m_pooled.resize(m_halves ? outputWidth * m_channels : 0);
    const Weights weights{m_depthwise.data(), m_depthwiseBias.data(), m_pointwise.data(), m_pointwiseBias.data()};
    const Rows rows{height, width, outputHeight, outputWidth, m_row.data(), m_pooled.data()};
    kernelFor(m_channels, m_halves)(weights, input, output, rows);
#else
    (void)input;
    (void)output;
    (void)height;
    (void)width;
    (void)outputHeight;
    (void)outputWidth;
#endif
}
