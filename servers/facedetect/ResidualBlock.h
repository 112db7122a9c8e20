#pragma once

#include "NetworkKernel.h"

#include <vector>

// A residual block of a detector's network done in one pass over the picture: a 3x3 depthwise
// convolution (padding 1, stride 1), a 1x1 convolution back to the same channels, the block's
// input added and a ReLU; or, in a block that halves the picture, the depthwise convolution at
// stride 2 and the input max pooled over 2x2 squares. XNNPACK runs it as three or four
// operators, each streaming the whole tensor through memory; here one row at a time stays in
// the cache, which halves the time of the 24-channel blocks that make up most of BlazeFace's
// work; where AVX-512 is there, its 48-channel blocks are done here too. XNNPACK is as fast on
// the 96-channel blocks.
class ResidualBlock : public NetworkKernel {
public:
    // Whether this processor has a kernel for blocks of that many channels; `halves` for a
    // block whose depthwise convolution goes at stride 2, padded below and to the right, and
    // which adds its input max pooled over 2x2 squares.
    static bool available(size_t channels, bool halves);

    // depthwise: [3][3][channels]; pointwise: [input channel][output channel]; either bias may
    // be empty for none. The caller checks available() first.
    ResidualBlock(size_t channels, bool halves, std::vector<float> depthwise, std::vector<float> depthwiseBias,
                  std::vector<float> pointwise, std::vector<float> pointwiseBias);

    // The output has the input's channels, and its size, or half of it for a block that halves.
    void run(const float *input, float *output, size_t height, size_t width, size_t outputHeight,
             size_t outputWidth) override;

private:
    size_t m_channels;
    bool m_halves;
    std::vector<float> m_depthwise;
    std::vector<float> m_depthwiseBias;
    std::vector<float> m_pointwise;
    std::vector<float> m_pointwiseBias;
    // The depthwise result of the row being finished, and the input pooled to it.
    std::vector<float> m_row;
    std::vector<float> m_pooled;
};
