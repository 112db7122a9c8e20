#include "XnnpackNetwork.h"

#include <xnnpack.h>

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

[[noreturn]] void unsupported(const std::string &what)
{
    throw std::runtime_error("cannot run this network with XNNPACK: " + what);
}

void check(xnn_status status, const char *what)
{
    if (status != xnn_status_success) {
        unsupported(std::string(what) + " failed with status " + std::to_string(static_cast<int>(status)));
    }
}

void initializeOnce()
{
    static std::once_flag once;
    static xnn_status status = xnn_status_uninitialized;
    std::call_once(once, [] { status = xnn_initialize(nullptr); });
    check(status, "xnn_initialize");
}

// ONNX describes a picture as NCHW and a head's output as NHWC; XNNPACK keeps every tensor as
// NHWC. Each value records which of the two the model means, so that the transposes between
// them cost nothing.
enum class Meaning { Nhwc, Nchw };

struct Value {
    uint32_t id = XNN_INVALID_VALUE_ID;
    // Height, width, channels.
    size_t height = 0;
    size_t width = 0;
    size_t channels = 0;
    Meaning meaning = Meaning::Nchw;
    // A block of one number that only channel padding uses (ConstantOfShape).
    bool isFill = false;
    float fill = 0.f;
};

struct Window {
    uint32_t top = 0, left = 0, bottom = 0, right = 0;
    uint32_t kernelHeight = 1, kernelWidth = 1;
    uint32_t strideHeight = 1, strideWidth = 1;
    uint32_t dilationHeight = 1, dilationWidth = 1;

    size_t outputSide(size_t side, uint32_t before, uint32_t after, uint32_t kernel, uint32_t stride,
                      uint32_t dilation) const
    {
        const size_t padded = side + before + after;
        const size_t reach = static_cast<size_t>(dilation) * (kernel - 1) + 1;
        if (padded < reach) {
            unsupported("a window is larger than the picture it slides over");
        }
        return (padded - reach) / stride + 1;
    }
    size_t outputHeight(size_t height) const
    {
        return outputSide(height, top, bottom, kernelHeight, strideHeight, dilationHeight);
    }
    size_t outputWidth(size_t width) const
    {
        return outputSide(width, left, right, kernelWidth, strideWidth, dilationWidth);
    }
};

uint32_t attribute(const std::vector<int64_t> &values, size_t index, uint32_t fallback)
{
    if (index >= values.size()) {
        return fallback;
    }
    if (values[index] < 0 || values[index] > 1 << 16) {
        unsupported("an attribute value of " + std::to_string(values[index]));
    }
    return static_cast<uint32_t>(values[index]);
}

Window windowOf(const OnnxModel::Node &node, uint32_t kernelHeight, uint32_t kernelWidth)
{
    const std::string autoPad = node.text("auto_pad");
    if (!autoPad.empty() && autoPad != "NOTSET") {
        unsupported(node.opType + " with auto_pad " + autoPad);
    }
    if (node.integer("ceil_mode", 0) != 0) {
        unsupported(node.opType + " with ceil_mode");
    }
    const std::vector<int64_t> pads = node.integers("pads");
    const std::vector<int64_t> strides = node.integers("strides");
    const std::vector<int64_t> dilations = node.integers("dilations");
    Window window;
    // ONNX lists the pads as top, left, bottom, right.
    window.top = attribute(pads, 0, 0);
    window.left = attribute(pads, 1, 0);
    window.bottom = attribute(pads, 2, 0);
    window.right = attribute(pads, 3, 0);
    window.kernelHeight = kernelHeight;
    window.kernelWidth = kernelWidth;
    window.strideHeight = attribute(strides, 0, 1);
    window.strideWidth = attribute(strides, 1, 1);
    window.dilationHeight = attribute(dilations, 0, 1);
    window.dilationWidth = attribute(dilations, 1, 1);
    if (window.strideHeight == 0 || window.strideWidth == 0 || window.dilationHeight == 0 ||
        window.dilationWidth == 0) {
        unsupported(node.opType + " with a stride or dilation of 0");
    }
    return window;
}

size_t product(const std::vector<int64_t> &dims)
{
    size_t count = 1;
    for (int64_t dim : dims) {
        if (dim <= 0) {
            return 0;
        }
        count *= static_cast<size_t>(dim);
    }
    return count;
}

} // namespace

class XnnpackNetwork::Builder {
public:
    Builder(XnnpackNetwork &network, const OnnxModel &model)
        : m_network(network)
        , m_model(model)
    {
    }

    ~Builder()
    {
        if (m_subgraph) {
            xnn_delete_subgraph(m_subgraph);
        }
    }

    xnn_subgraph_t build()
    {
        const std::string input = pictureInput();
        findOutputs();
        check(xnn_create_subgraph(static_cast<uint32_t>(1 + m_outputRoots.size()), 0, &m_subgraph),
              "xnn_create_subgraph");
        Value picture;
        picture.height = static_cast<size_t>(m_network.m_height);
        picture.width = static_cast<size_t>(m_network.m_width);
        picture.channels = pictureChannels();
        picture.meaning = Meaning::Nhwc;
        picture.id = define(picture, 0, XNN_VALUE_FLAG_EXTERNAL_INPUT);
        m_values[input] = picture;
        m_network.m_input.assign(picture.height * picture.width * picture.channels, 0.f);
        for (const OnnxModel::Node &node : m_model.nodes()) {
            add(node);
        }
        collectOutputs();
        xnn_subgraph_t built = m_subgraph;
        m_subgraph = nullptr;
        return built;
    }

    // The external values in the order that xnn_setup_runtime takes them.
    std::vector<xnn_external_value> externals() const { return m_externals; }

private:
    std::string pictureInput() const
    {
        for (const std::string &input : m_model.inputs()) {
            if (!m_model.constant(input)) {
                return input;
            }
        }
        unsupported("the model has no input");
    }

    size_t pictureChannels() const
    {
        // The first convolution tells how many channels a pixel has.
        for (const OnnxModel::Node &node : m_model.nodes()) {
            if (node.opType == "Conv") {
                const OnnxModel::Tensor &filter = constantOf(node, 1);
                return static_cast<size_t>(filter.dims.at(1) * node.integer("group", 1));
            }
        }
        unsupported("the model has no convolution");
    }

    // The values that the model's outputs are, seen through the reshapes and transposes that
    // only rename them here.
    void findOutputs()
    {
        std::map<std::string, std::string> renamedFrom;
        for (const OnnxModel::Node &node : m_model.nodes()) {
            if ((node.opType == "Transpose" || node.opType == "Reshape") && !node.inputs.empty() &&
                !node.outputs.empty()) {
                renamedFrom[node.outputs.front()] = node.inputs.front();
            }
        }
        for (const std::string &output : m_model.outputs()) {
            std::string root = output;
            for (auto found = renamedFrom.find(root); found != renamedFrom.end(); found = renamedFrom.find(root)) {
                root = found->second;
            }
            m_outputNames.push_back(output);
            m_outputRoots.push_back(root);
        }
    }

    uint32_t define(const Value &value, uint32_t externalId = XNN_INVALID_VALUE_ID, uint32_t flags = 0)
    {
        const size_t dims[] = {1, value.height, value.width, value.channels};
        uint32_t id = XNN_INVALID_VALUE_ID;
        check(xnn_define_tensor_value(m_subgraph, xnn_datatype_fp32, 4, dims, nullptr, externalId, flags, &id),
              "xnn_define_tensor_value");
        return id;
    }

    // A new value for the node's first output, external when it is one of the model's outputs.
    Value &produce(const OnnxModel::Node &node, size_t height, size_t width, size_t channels)
    {
        if (node.outputs.empty()) {
            unsupported(node.opType + " without an output");
        }
        Value value;
        value.height = height;
        value.width = width;
        value.channels = channels;
        const auto root = std::find(m_outputRoots.begin(), m_outputRoots.end(), node.outputs.front());
        if (root == m_outputRoots.end()) {
            value.id = define(value);
        } else {
            value.id = define(value, static_cast<uint32_t>(1 + (root - m_outputRoots.begin())),
                              XNN_VALUE_FLAG_EXTERNAL_OUTPUT);
        }
        return m_values[node.outputs.front()] = value;
    }

    const Value &valueOf(const OnnxModel::Node &node, size_t index) const
    {
        if (index >= node.inputs.size()) {
            unsupported(node.opType + " with fewer inputs than it needs");
        }
        const auto found = m_values.find(node.inputs[index]);
        if (found == m_values.end()) {
            unsupported(node.opType + " reads " + node.inputs[index] + ", which nothing before it makes");
        }
        return found->second;
    }

    const OnnxModel::Tensor &constantOf(const OnnxModel::Node &node, size_t index) const
    {
        const OnnxModel::Tensor *tensor = index < node.inputs.size() ? m_model.constant(node.inputs[index]) : nullptr;
        if (!tensor) {
            unsupported(node.opType + " whose input " + std::to_string(index) + " is not a constant");
        }
        return *tensor;
    }

    const float *weights(std::vector<float> values)
    {
        m_network.m_weights.push_back(std::move(values));
        return m_network.m_weights.back().data();
    }

    uint32_t constant(std::vector<float> values, std::vector<size_t> dims)
    {
        uint32_t id = XNN_INVALID_VALUE_ID;
        check(xnn_define_tensor_value(m_subgraph, xnn_datatype_fp32, dims.size(), dims.data(),
                                      weights(std::move(values)), XNN_INVALID_VALUE_ID, 0, &id),
              "xnn_define_tensor_value");
        return id;
    }

    void add(const OnnxModel::Node &node)
    {
        if (node.opType == "Transpose") {
            addTranspose(node);
        } else if (node.opType == "Reshape") {
            addReshape(node);
        } else if (node.opType == "Conv") {
            addConvolution(node);
        } else if (node.opType == "Relu") {
            addRelu(node);
        } else if (node.opType == "Add") {
            addSum(node);
        } else if (node.opType == "MaxPool") {
            addMaxPool(node);
        } else if (node.opType == "ConstantOfShape") {
            addFill(node);
        } else if (node.opType == "Concat") {
            addChannelPadding(node);
        } else {
            unsupported("the operation " + node.opType);
        }
    }

    void alias(const OnnxModel::Node &node, Value value, Meaning meaning)
    {
        value.meaning = meaning;
        m_values[node.outputs.at(0)] = value;
    }

    void addTranspose(const OnnxModel::Node &node)
    {
        const Value &input = valueOf(node, 0);
        const std::vector<int64_t> perm = node.integers("perm");
        if (input.meaning == Meaning::Nhwc && perm == std::vector<int64_t>{0, 3, 1, 2}) {
            alias(node, input, Meaning::Nchw);
        } else if (input.meaning == Meaning::Nchw && perm == std::vector<int64_t>{0, 2, 3, 1}) {
            alias(node, input, Meaning::Nhwc);
        } else {
            unsupported("a transpose other than between NHWC and NCHW");
        }
    }

    void addReshape(const OnnxModel::Node &node)
    {
        // Flattening an NHWC tensor into rows keeps its order, whatever the rows' count.
        const Value &input = valueOf(node, 0);
        if (input.meaning != Meaning::Nhwc) {
            unsupported("a reshape of an NCHW tensor");
        }
        alias(node, input, Meaning::Nhwc);
    }

    void addConvolution(const OnnxModel::Node &node)
    {
        const Value input = valueOf(node, 0);
        const OnnxModel::Tensor &filter = constantOf(node, 1);
        if (filter.dims.size() != 4 || filter.floats.size() != product(filter.dims)) {
            unsupported("a convolution whose filter is not a 4-dimensional float tensor");
        }
        const size_t outputs = static_cast<size_t>(filter.dims[0]);
        const size_t perGroup = static_cast<size_t>(filter.dims[1]);
        const auto groups = static_cast<size_t>(node.integer("group", 1));
        if (groups == 0 || perGroup * groups != input.channels || outputs % groups != 0) {
            unsupported("a convolution whose filter does not fit its input's channels");
        }
        const Window window =
            windowOf(node, static_cast<uint32_t>(filter.dims[2]), static_cast<uint32_t>(filter.dims[3]));
        const uint32_t bias = node.inputs.size() > 2 ? biasOf(node, outputs) : XNN_INVALID_VALUE_ID;
        const Value &output =
            produce(node, window.outputHeight(input.height), window.outputWidth(input.width), outputs);
        if (perGroup == 1 && groups == outputs) {
            check(xnn_define_depthwise_convolution_2d(m_subgraph, window.top, window.right, window.bottom, window.left,
                                                      window.kernelHeight, window.kernelWidth, window.strideHeight,
                                                      window.strideWidth, window.dilationHeight, window.dilationWidth,
                                                      1, input.channels, -kInfinity, kInfinity, input.id,
                                                      depthwiseFilter(filter), bias, output.id, 0),
                  "xnn_define_depthwise_convolution_2d");
        } else {
            check(xnn_define_convolution_2d(m_subgraph, window.top, window.right, window.bottom, window.left,
                                            window.kernelHeight, window.kernelWidth, window.strideHeight,
                                            window.strideWidth, window.dilationHeight, window.dilationWidth,
                                            static_cast<uint32_t>(groups), perGroup, outputs / groups, -kInfinity,
                                            kInfinity, input.id, denseFilter(filter), bias, output.id, 0),
                  "xnn_define_convolution_2d");
        }
    }

    uint32_t biasOf(const OnnxModel::Node &node, size_t outputs)
    {
        const OnnxModel::Tensor &bias = constantOf(node, 2);
        if (bias.floats.size() != outputs) {
            unsupported("a convolution whose bias does not have one value an output channel");
        }
        return constant(bias.floats, {outputs});
    }

    // ONNX's [out, in, h, w] as XNNPACK's [out, h, w, in].
    uint32_t denseFilter(const OnnxModel::Tensor &filter)
    {
        const auto [outputs, inputs, height, width] = dimsOf(filter);
        std::vector<float> reordered(filter.floats.size());
        for (size_t o = 0; o < outputs; ++o) {
            for (size_t i = 0; i < inputs; ++i) {
                for (size_t y = 0; y < height; ++y) {
                    for (size_t x = 0; x < width; ++x) {
                        reordered[((o * height + y) * width + x) * inputs + i] =
                            filter.floats[((o * inputs + i) * height + y) * width + x];
                    }
                }
            }
        }
        return constant(std::move(reordered), {outputs, height, width, inputs});
    }

    // ONNX's [channels, 1, h, w] as XNNPACK's [1, h, w, channels].
    uint32_t depthwiseFilter(const OnnxModel::Tensor &filter)
    {
        const auto [channels, one, height, width] = dimsOf(filter);
        std::vector<float> reordered(filter.floats.size());
        for (size_t c = 0; c < channels; ++c) {
            for (size_t y = 0; y < height; ++y) {
                for (size_t x = 0; x < width; ++x) {
                    reordered[(y * width + x) * channels + c] = filter.floats[(c * height + y) * width + x];
                }
            }
        }
        return constant(std::move(reordered), {1, height, width, channels});
    }

    static std::array<size_t, 4> dimsOf(const OnnxModel::Tensor &filter)
    {
        return {static_cast<size_t>(filter.dims[0]), static_cast<size_t>(filter.dims[1]),
                static_cast<size_t>(filter.dims[2]), static_cast<size_t>(filter.dims[3])};
    }

    void addRelu(const OnnxModel::Node &node)
    {
        const Value input = valueOf(node, 0);
        const Value &output = produce(node, input.height, input.width, input.channels);
        check(xnn_define_clamp(m_subgraph, 0.f, kInfinity, input.id, output.id, 0), "xnn_define_clamp");
    }

    void addSum(const OnnxModel::Node &node)
    {
        const Value first = valueOf(node, 0);
        const Value second = valueOf(node, 1);
        if (first.height != second.height || first.width != second.width || first.channels != second.channels) {
            unsupported("an addition of tensors of different shapes");
        }
        const Value &output = produce(node, first.height, first.width, first.channels);
        check(xnn_define_add2(m_subgraph, -kInfinity, kInfinity, first.id, second.id, output.id, 0), "xnn_define_add2");
    }

    void addMaxPool(const OnnxModel::Node &node)
    {
        const Value input = valueOf(node, 0);
        const std::vector<int64_t> kernel = node.integers("kernel_shape");
        const Window window = windowOf(node, attribute(kernel, 0, 1), attribute(kernel, 1, 1));
        const Value &output =
            produce(node, window.outputHeight(input.height), window.outputWidth(input.width), input.channels);
        check(xnn_define_max_pooling_2d(m_subgraph, window.top, window.right, window.bottom, window.left,
                                        window.kernelHeight, window.kernelWidth, window.strideHeight,
                                        window.strideWidth, window.dilationHeight, window.dilationWidth, -kInfinity,
                                        kInfinity, input.id, output.id, 0),
              "xnn_define_max_pooling_2d");
    }

    // A block of one number, [1, channels, h, w]; its height and width follow whatever it is
    // put beside, so only its channels count.
    void addFill(const OnnxModel::Node &node)
    {
        const OnnxModel::Tensor &shape = constantOf(node, 0);
        if (shape.integers.size() != 4 || shape.integers[1] <= 0) {
            unsupported("a ConstantOfShape that is not a 4-dimensional block");
        }
        Value fill;
        fill.isFill = true;
        fill.channels = static_cast<size_t>(shape.integers[1]);
        const auto value = node.attributes.find("value");
        if (value != node.attributes.end() && !value->second.tensor.floats.empty()) {
            fill.fill = value->second.tensor.floats.front();
        }
        m_values[node.outputs.at(0)] = fill;
    }

    // A concatenation of a picture and a block of one number along the channels: padding.
    void addChannelPadding(const OnnxModel::Node &node)
    {
        if (node.integer("axis", 0) != 1 || node.inputs.size() != 2) {
            unsupported("a concatenation other than of two tensors along the channels");
        }
        const Value first = valueOf(node, 0);
        const Value second = valueOf(node, 1);
        if (first.isFill == second.isFill || (first.isFill ? second : first).meaning != Meaning::Nchw) {
            unsupported("a concatenation other than of a picture and a block of one number");
        }
        const Value &picture = first.isFill ? second : first;
        const Value &fill = first.isFill ? first : second;
        const size_t before[] = {0, 0, 0, first.isFill ? fill.channels : 0};
        const size_t after[] = {0, 0, 0, first.isFill ? 0 : fill.channels};
        const Value &output = produce(node, picture.height, picture.width, picture.channels + fill.channels);
        check(xnn_define_static_constant_pad(m_subgraph, before, after, fill.fill, picture.id, output.id, 0),
              "xnn_define_static_constant_pad");
    }

    void collectOutputs()
    {
        m_externals.push_back({0, m_network.m_input.data()});
        m_network.m_outputs.resize(m_outputNames.size());
        for (size_t i = 0; i < m_outputNames.size(); ++i) {
            const auto found = m_values.find(m_outputNames[i]);
            if (found == m_values.end() || found->second.id != 1 + i) {
                unsupported("the output " + m_outputNames[i] + " is not made by a supported operation");
            }
            const Value &value = found->second;
            Output &output = m_network.m_outputs[i];
            output.shape = {value.height, value.width, value.channels};
            output.values.assign(value.height * value.width * value.channels, 0.f);
            m_externals.push_back({static_cast<uint32_t>(1 + i), output.values.data()});
        }
    }

    XnnpackNetwork &m_network;
    const OnnxModel &m_model;
    xnn_subgraph_t m_subgraph = nullptr;
    std::map<std::string, Value> m_values;
    std::vector<std::string> m_outputNames;
    std::vector<std::string> m_outputRoots;
    std::vector<xnn_external_value> m_externals;
};

void XnnpackNetwork::ThreadsDeleter::operator()(pthreadpool *threads) const
{
    pthreadpool_destroy(threads);
}

void XnnpackNetwork::RuntimeDeleter::operator()(xnn_runtime *runtime) const
{
    xnn_delete_runtime(runtime);
}

XnnpackNetwork::XnnpackNetwork(const OnnxModel &model, int height, int width, int threads)
    : m_height(height)
    , m_width(width)
{
    if (height <= 0 || width <= 0) {
        unsupported("a picture of " + std::to_string(width) + " x " + std::to_string(height));
    }
    initializeOnce();
    Builder builder(*this, model);
    xnn_subgraph_t subgraph = builder.build();
    if (threads > 1) {
        m_threads.reset(pthreadpool_create(static_cast<size_t>(threads)));
    }
    xnn_runtime_t runtime = nullptr;
    const xnn_status created = xnn_create_runtime_v2(subgraph, m_threads.get(), 0, &runtime);
    xnn_delete_subgraph(subgraph);
    check(created, "xnn_create_runtime_v2");
    m_runtime.reset(runtime);
    const std::vector<xnn_external_value> externals = builder.externals();
    check(xnn_setup_runtime(m_runtime.get(), externals.size(), externals.data()), "xnn_setup_runtime");
}

XnnpackNetwork::~XnnpackNetwork() = default;

int XnnpackNetwork::height() const
{
    return m_height;
}

int XnnpackNetwork::width() const
{
    return m_width;
}

float *XnnpackNetwork::input()
{
    return m_input.data();
}

const std::vector<XnnpackNetwork::Output> &XnnpackNetwork::run()
{
    check(xnn_invoke_runtime(m_runtime.get()), "xnn_invoke_runtime");
    return m_outputs;
}
