#pragma once

#include "OnnxModel.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct xnn_runtime;
struct pthreadpool;

// A convolutional network of an ONNX file, run by XNNPACK on pictures of one size. The file's
// network may have been exported for another size: convolutions, pooling, channel padding and
// residual additions work on any picture whose sides the network's strides divide, which lets a
// detector look at a whole picture in one pass instead of tile by tile. Its input and outputs
// are NHWC floats; one pass at a time.
class XnnpackNetwork {
public:
    struct Output {
        // Height, width and channels.
        std::vector<size_t> shape;
        std::vector<float> values;
    };

    // Throws std::runtime_error when the model uses an operation or a layout that is not
    // supported here, or does not fit a picture of that size.
    XnnpackNetwork(const OnnxModel &model, int height, int width, int threads = 1);
    ~XnnpackNetwork();
    XnnpackNetwork(const XnnpackNetwork &) = delete;
    XnnpackNetwork &operator=(const XnnpackNetwork &) = delete;

    int height() const;
    int width() const;
    // height x width x channels floats, filled by the caller before run().
    float *input();
    // The model's outputs in the model's order.
    const std::vector<Output> &run();

private:
    class Builder;
    struct ThreadsDeleter {
        void operator()(pthreadpool *threads) const;
    };
    struct RuntimeDeleter {
        void operator()(xnn_runtime *runtime) const;
    };

    int m_height;
    int m_width;
    std::vector<float> m_input;
    std::vector<Output> m_outputs;
    // Weights in XNNPACK's order; the runtime reads them in place.
    std::vector<std::vector<float>> m_weights;
    std::unique_ptr<pthreadpool, ThreadsDeleter> m_threads;
    std::unique_ptr<xnn_runtime, RuntimeDeleter> m_runtime;
};
