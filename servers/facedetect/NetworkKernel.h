#pragma once

#include <cstddef>

// A step of a network that the service computes itself instead of through XNNPACK, where a
// kernel written for the step's exact shape keeps its work in registers and the cache.
class NetworkKernel {
public:
    virtual ~NetworkKernel() = default;
    // input: height x width pixels, NHWC; output: outputHeight x outputWidth pixels, NHWC, in
    // another buffer.
    virtual void run(const float *input, float *output, size_t height, size_t width, size_t outputHeight,
                     size_t outputWidth) = 0;
};
