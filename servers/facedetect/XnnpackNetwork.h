#pragma once

#include "NetworkKernel.h"
#include "OnnxModel.h"

#include <memory>
#include <string>
#include <vector>

struct xnn_operator;

// A convolutional network of an ONNX file, run by XNNPACK's operators: convolutions, ReLU,
// max pooling, residual additions and channel padding; the first convolution and the residual
// blocks that ColourConvolution and ResidualBlock have kernels for run there instead. The weights are packed once and
// serve pictures of any size large enough for the network's windows, whatever size the file was exported for; the
// activations live in a few buffers that the steps take in turn, so a network costs little
// memory beyond its largest tensors. Input and outputs are NHWC floats; one pass at a time.
class XnnpackNetwork {
public:
    struct Output {
        // Height, width and channels.
        std::vector<size_t> shape;
        std::vector<float> values;
    };

    // Throws std::runtime_error when the model uses an operation or a layout that is not
    // supported here.
    explicit XnnpackNetwork(const OnnxModel &model);
    ~XnnpackNetwork();
    XnnpackNetwork(const XnnpackNetwork &) = delete;
    XnnpackNetwork &operator=(const XnnpackNetwork &) = delete;

    // Channels of a pixel of the input.
    size_t channels() const;
    // The input for a picture of that size, height x width x channels floats for the caller to
    // fill before run(). Throws std::runtime_error when the picture is too small for a window
    // of the network.
    float *input(int height, int width);
    // The model's outputs in the model's order, for the picture last given to input().
    const std::vector<Output> &run();

private:
    class Builder;
    struct OperatorDeleter {
        void operator()(xnn_operator *op) const;
    };
    using Operator = std::unique_ptr<xnn_operator, OperatorDeleter>;

    enum class Kind { Convolution, Sum, MaxPool, Padding, Relu, Block };

    // A window that slides over the picture: its output side for an input side.
    struct Window {
        uint32_t top = 0, left = 0, bottom = 0, right = 0;
        uint32_t kernelHeight = 1, kernelWidth = 1;
        uint32_t strideHeight = 1, strideWidth = 1;
        uint32_t dilationHeight = 1, dilationWidth = 1;
    };

    struct Step {
        Kind kind;
        Operator op;
        // Instead of op, where a kernel of the service's own does the step.
        std::unique_ptr<NetworkKernel> kernel;
        std::vector<size_t> inputs;
        size_t output;
        Window window;
        // Channels that padding adds before and after the picture's own.
        size_t channelsBefore = 0;
        size_t channelsAfter = 0;
    };

    // A tensor of the network: its channels are fixed, its height and width follow the picture.
    struct Value {
        size_t channels = 0;
        size_t height = 0;
        size_t width = 0;
        // The buffer that holds it; the model's outputs hold their own.
        size_t buffer = 0;
        int output = -1;
    };

    void shapeValues(int height, int width);
    float *dataOf(size_t value);
    void setUp(const Step &step);

    std::vector<Step> m_steps;
    std::vector<Value> m_values;
    std::vector<std::vector<float>> m_buffers;
    std::vector<Output> m_outputs;
    size_t m_inputValue = 0;
};
