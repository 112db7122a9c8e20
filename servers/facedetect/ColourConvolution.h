#pragma once

#include "NetworkKernel.h"

#include <cstdint>
#include <vector>

// The first convolution of a BlazeFace network, over the picture's three colours: 5x5 windows
// at stride 2 into 24 channels, with the ReLU that follows it when there is one. XNNPACK's
// general convolution spends nearly twice as long on it as this kernel, which keeps the 24 sums
// of several output pixels in registers while it walks their windows.
class ColourConvolution : public NetworkKernel {
public:
    static constexpr size_t kColours = 3;
    static constexpr size_t kChannels = 24;
    static constexpr uint32_t kWindow = 5;
    static constexpr uint32_t kStride = 2;

    // Whether this processor has the kernel.
    static bool available();

    // filter: [window row][window column][colour][channel]; bias: one a channel, or empty.
    // top and left: the rows and columns of zeros before the picture.
    ColourConvolution(std::vector<float> filter, std::vector<float> bias, uint32_t top, uint32_t left, bool relu);

    void run(const float *input, float *output, size_t height, size_t width, size_t outputHeight,
             size_t outputWidth) override;

private:
    std::vector<float> m_filter;
    std::vector<float> m_bias;
    uint32_t m_top;
    uint32_t m_left;
    bool m_relu;
};
