/*
 * Turns an OnnxModel into a list of steps, each an XNNPACK operator or one of the service's own
 * kernels, and runs them over a picture. The Builder maps ONNX names to value indexes, turns
 * transposes and reshapes into relabellings, folds ReLUs into the step before them and replaces
 * depthwise, 1x1 and sum chains with ResidualBlock steps. It then lets values whose lifetimes do
 * not overlap share a buffer. For each picture, input(height, width) sizes every value and returns
 * the buffer to fill, and run() then goes through the steps in order and returns the outputs.
 */
#include "XnnpackNetwork.h"

#include "ColourConvolution.h"
#include "ResidualBlock.h"

#include <xnnpack.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace {

// An upper bound of infinity leaves a result unclamped, and a lower bound of minus infinity means
// no ReLU.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// More channels than any detector has; a file asking for more is not one.
constexpr size_t kMostChannels = 1 << 16;

// XNNPACK's kernels may read a few bytes past the end of a tensor.
constexpr size_t kSpareFloats = (XNN_EXTRA_BYTES + sizeof(float) - 1) / sizeof(float);

[[noreturn]] void unsupported(const std::string &what)
{
    throw std::runtime_error("cannot run this network with XNNPACK: " + what);
}

// Any status but success becomes a runtime_error naming the call and the numeric status.
void check(xnn_status status, const char *what)
{
    if (status != xnn_status_success) {
        unsupported(std::string(what) + " failed with status " + std::to_string(static_cast<int>(status)));
    }
}

// xnn_initialize runs once per process, however many networks and threads there are; its status is
// kept so that every later network rethrows the same failure.
void initializeOnce()
{
    static std::once_flag once;
    static xnn_status status = xnn_status_uninitialized;
    std::call_once(once, [] { status = xnn_initialize(nullptr); });
    check(status, "xnn_initialize");
}

// A missing index takes the fallback; a value below 0 or above 65536 is refused, which keeps later
// unsigned window arithmetic small.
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

// The number of values of a tensor of those dimensions, or 0 when one is not positive or the
// tensor would be larger than any file could fill.
size_t product(const std::vector<int64_t> &dims)
{
    constexpr size_t kLargest = size_t(1) << 40;
    size_t count = 1;
    for (int64_t dim : dims) {
        // Dividing before multiplying keeps count within 2^40 without overflow; a filter of dims
        // [24, 1, 3, 3] gives 216.
        if (dim <= 0 || static_cast<uint64_t>(dim) > kLargest / count) {
            return 0;
        }
        count *= static_cast<size_t>(dim);
    }
    return count;
}

size_t outputSide(size_t side, uint32_t before, uint32_t after, uint32_t kernel, uint32_t stride, uint32_t dilation)
{
    // A side of 128 with pads 0 and 1, a window of 3, stride 2 and dilation 1 gives padded 129,
    // reach 3 and (129 - 3) / 2 + 1 = 64.
    const size_t padded = side + before + after;
    const size_t reach = static_cast<size_t>(dilation) * (kernel - 1) + 1;
    if (padded < reach) {
        unsupported("a window is larger than the picture it slides over");
    }
    return (padded - reach) / stride + 1;
}

// ONNX describes a picture as NCHW and a head's output as NHWC; XNNPACK keeps every tensor as
// NHWC. Each name records which of the two the model means, so that the transposes between
// them cost nothing.
enum class Meaning { Nhwc, Nchw };

} // namespace

// Turns the model's nodes into steps, one XNNPACK operator each, and gives every value a
// buffer that no later step still needs when it is overwritten.
class XnnpackNetwork::Builder {
public:
    Builder(XnnpackNetwork &network, const OnnxModel &model)
        : m_network(network)
        , m_model(model)
    {
    }

    void build()
    {
        // The order matters: fused ReLUs must be known before any node is added, since result()
        // and lowest() consult them; the picture's value must exist before the first node reads
        // it; outputs must be marked before buffers are given out, since outputs get none.
        findFusedRelus();
        const std::string input = pictureInput();
        // The picture is handed over as NHWC, so a transpose to NCHW right after it becomes a
        // relabelling.
        m_network.m_inputValue = newValue(input, pictureChannels(), Meaning::Nhwc);
        for (const OnnxModel::Node &node : m_model.nodes()) {
            add(node);
        }
        markOutputs();
        assignBuffers();
    }

private:
    std::string pictureInput() const
    {
        for (const std::string &input : m_model.inputs()) {
            // An input that is also an initializer is a weight, not the picture.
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
                // A filter of [24, 3, 5, 5] with one group gives 3 channels a pixel.
                const int64_t perGroup = filter.dims.size() == 4 ? filter.dims[1] : 0;
                const int64_t groups = node.integer("group", 1);
                const auto most = static_cast<int64_t>(kMostChannels);
                // Each factor is bounded before they are multiplied, so the product fits an int64.
                if (perGroup <= 0 || groups <= 0 || perGroup > most || groups > most || perGroup * groups > most) {
                    unsupported("a first convolution that does not tell the picture's channels");
                }
                return static_cast<size_t>(perGroup * groups);
            }
        }
        unsupported("the model has no convolution");
    }

    // A ReLU that is the only reader of a convolution's or a sum's result is done by that step.
    void findFusedRelus()
    {
        // Readers are counted over every node, and a model output counts as one more, so a value
        // that is also an output never has its ReLU folded away.
        for (const OnnxModel::Node &node : m_model.nodes()) {
            for (const std::string &input : node.inputs) {
                ++m_readers[input];
            }
        }
        for (const std::string &output : m_model.outputs()) {
            ++m_readers[output];
        }
        for (const OnnxModel::Node &node : m_model.nodes()) {
            // A convolution result read by both a ReLU and an Add has two readers, so that ReLU
            // stays a step of its own.
            if (node.opType == "Relu" && node.inputs.size() == 1 && node.outputs.size() == 1 &&
                m_readers[node.inputs[0]] == 1) {
                m_reluOf[node.inputs[0]] = node.outputs[0];
            }
        }
    }

    // Nodes make NCHW tensors by default; a later node giving the same name points the name at the
    // new value.
    size_t newValue(const std::string &name, size_t channels, Meaning meaning = Meaning::Nchw)
    {
        if (channels == 0 || channels > kMostChannels) {
            unsupported("a tensor of " + std::to_string(channels) + " channels");
        }
        Value value;
        value.channels = channels;
        m_network.m_values.push_back(value);
        const size_t index = m_network.m_values.size() - 1;
        m_names[name] = {index, meaning};
        return index;
    }

    size_t valueOf(const OnnxModel::Node &node, size_t index, Meaning *meaning = nullptr) const
    {
        if (index >= node.inputs.size()) {
            unsupported(node.opType + " with fewer inputs than it needs");
        }
        const auto found = m_names.find(node.inputs[index]);
        if (found == m_names.end()) {
            unsupported(node.opType + " reads " + node.inputs[index] + ", which nothing before it makes");
        }
        if (meaning) {
            *meaning = found->second.second;
        }
        return found->second.first;
    }

    const OnnxModel::Tensor &constantOf(const OnnxModel::Node &node, size_t index) const
    {
        // An index past the node's inputs is reported as a missing constant, like a name that is
        // not an initializer.
        const OnnxModel::Tensor *tensor = index < node.inputs.size() ? m_model.constant(node.inputs[index]) : nullptr;
        if (!tensor) {
            unsupported(node.opType + " whose input " + std::to_string(index) + " is not a constant");
        }
        return *tensor;
    }

    const std::string &outputName(const OnnxModel::Node &node) const
    {
        if (node.outputs.empty()) {
            unsupported(node.opType + " without an output");
        }
        return node.outputs.front();
    }

    // The step's result; `clamped` when the step already applies the ReLU that is the result's
    // only reader, which then stands for the same value.
    size_t result(const OnnxModel::Node &node, size_t channels, bool clamped = false)
    {
        const size_t value = newValue(outputName(node), channels);
        const auto relu = m_reluOf.find(outputName(node));
        // With the ReLU folded in, its output name is made to point at this value, so addRelu
        // later finds the name taken and adds no step.
        if (clamped && relu != m_reluOf.end()) {
            m_names[relu->second] = {value, Meaning::Nchw};
        }
        return value;
    }

    // 0 makes the step clamp at zero, doing the ReLU; this must agree with result(..., true), and
    // both look up the same output name.
    float lowest(const OnnxModel::Node &node) const { return m_reluOf.count(outputName(node)) ? 0.f : -kInfinity; }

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
            // Any other operation stops the build, so a model is run completely or not at all.
            unsupported("the operation " + node.opType);
        }
    }

    void addStep(Step step) { m_network.m_steps.push_back(std::move(step)); }

    // No step is added: the node's output name is just another name for the input's value.
    void alias(const OnnxModel::Node &node, size_t value, Meaning meaning)
    {
        m_names[outputName(node)] = {value, meaning};
    }

    void addTranspose(const OnnxModel::Node &node)
    {
        Meaning meaning = Meaning::Nchw;
        const size_t input = valueOf(node, 0, &meaning);
        const std::vector<int64_t> perm = node.integers("perm");
        // The data stays NHWC in memory either way, so only the label changes; any other
        // permutation would move data and is refused.
        if (meaning == Meaning::Nhwc && perm == std::vector<int64_t>{0, 3, 1, 2}) {
            alias(node, input, Meaning::Nchw);
        } else if (meaning == Meaning::Nchw && perm == std::vector<int64_t>{0, 2, 3, 1}) {
            alias(node, input, Meaning::Nhwc);
        } else {
            unsupported("a transpose other than between NHWC and NCHW");
        }
    }

    void addReshape(const OnnxModel::Node &node)
    {
        // Flattening an NHWC tensor into rows keeps its order, whatever the rows' count.
        Meaning meaning = Meaning::Nchw;
        const size_t input = valueOf(node, 0, &meaning);
        if (meaning != Meaning::Nhwc) {
            unsupported("a reshape of an NCHW tensor");
        }
        // The target shape input is not read, since rows of an NHWC tensor come out in the same
        // order whatever their count.
        alias(node, input, Meaning::Nhwc);
    }

    Window windowOf(const OnnxModel::Node &node, uint32_t kernelHeight, uint32_t kernelWidth) const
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
        if (kernelHeight == 0 || kernelWidth == 0 || window.strideHeight == 0 || window.strideWidth == 0 ||
            window.dilationHeight == 0 || window.dilationWidth == 0) {
            unsupported(node.opType + " with a window, stride or dilation of 0");
        }
        return window;
    }

    void addConvolution(const OnnxModel::Node &node)
    {
        const size_t input = valueOf(node, 0);
        const size_t inputChannels = m_network.m_values[input].channels;
        const OnnxModel::Tensor &filter = constantOf(node, 1);
        if (filter.dims.size() != 4 || filter.floats.empty() || filter.floats.size() != product(filter.dims)) {
            unsupported("a convolution whose filter is not a 4-dimensional float tensor");
        }
        // The size check above means every dim is positive, since product() returns 0 otherwise
        // and the floats are not empty, so these casts keep their values.
        const auto outputs = static_cast<size_t>(filter.dims[0]);
        const auto perGroup = static_cast<size_t>(filter.dims[1]);
        const int64_t group = node.integer("group", 1);
        if (group <= 0 || group > static_cast<int64_t>(kMostChannels)) {
            unsupported("a convolution of " + std::to_string(group) + " groups");
        }
        const auto groups = static_cast<size_t>(group);
        // A depthwise convolution of 24 channels has a filter of [24, 1, 3, 3] and 24 groups: 1 *
        // 24 matches the input, and 24 % 24 is 0.
        if (perGroup * groups != inputChannels || outputs % groups != 0) {
            unsupported("a convolution whose filter does not fit its input's channels");
        }
        const std::vector<float> bias = node.inputs.size() > 2 ? biasOf(node, outputs) : std::vector<float>();
        Step step;
        step.kind = Kind::Convolution;
        step.window = windowOf(node, attribute(filter.dims, 2, 1), attribute(filter.dims, 3, 1));
        step.inputs = {input};
        const Window &w = step.window;
        // The colour kernel takes the window's top and left pads and does the ReLU itself when the
        // result's only reader is one.
        if (isColourConvolution(w, inputChannels, outputs, groups)) {
            step.kernel = std::make_unique<ColourConvolution>(filterOf(filter, FilterOrder::OutputsLast), bias, w.top,
                                                              w.left, lowest(node) == 0.f);
            step.output = result(node, outputs, true);
            addStep(std::move(step));
            return;
        }
        xnn_operator_t op = nullptr;
        // XNNPACK takes a filter as [groups, outputs of a group, h, w, inputs of a group].
        check(xnn_create_convolution2d_nhwc_f32(
                  w.top, w.right, w.bottom, w.left, w.kernelHeight, w.kernelWidth, w.strideHeight, w.strideWidth,
                  w.dilationHeight, w.dilationWidth, static_cast<uint32_t>(groups), perGroup, outputs / groups,
                  inputChannels, outputs, filterOf(filter, FilterOrder::OutputsFirst).data(),
                  bias.empty() ? nullptr : bias.data(), lowest(node), kInfinity, 0, &op),
              "xnn_create_convolution2d_nhwc_f32");
        step.op.reset(op);
        step.output = result(node, outputs, true);
        // Called after result(), so that step.output is set to key the kept weights.
        keepForBlock(node, step, filter, bias, groups);
        addStep(std::move(step));
    }

    static bool isColourConvolution(const Window &w, size_t inputChannels, size_t outputs, size_t groups)
    {
        return ColourConvolution::available() && inputChannels == ColourConvolution::kColours &&
               outputs == ColourConvolution::kChannels && groups == 1 && w.kernelHeight == ColourConvolution::kWindow &&
               w.kernelWidth == ColourConvolution::kWindow && w.strideHeight == ColourConvolution::kStride &&
               w.strideWidth == ColourConvolution::kStride && w.dilationHeight == 1 && w.dilationWidth == 1;
    }

    // Keeps the weights of a convolution that may open a residual block (3x3 depthwise, at
    // stride 1, or at stride 2 in a block that halves the picture) or follow its opening (1x1),
    // when its result goes nowhere else and keeps its channels.
    void keepForBlock(const OnnxModel::Node &node, const Step &step, const OnnxModel::Tensor &filter,
                      const std::vector<float> &bias, size_t groups)
    {
        const size_t channels = m_network.m_values[step.inputs.front()].channels;
        const Window &w = step.window;
        // A block's inner convolutions have a single reader and no ReLU of their own; a result
        // read elsewhere must stay as it is.
        const bool alone = m_readers[outputName(node)] == 1 && !m_reluOf.count(outputName(node));
        if (!alone || static_cast<size_t>(filter.dims[0]) != channels || w.dilationHeight != 1 ||
            w.dilationWidth != 1) {
            return;
        }
        // groups equal to channels makes the convolution depthwise, one 3x3 window for each
        // channel.
        const bool threeByThree = groups == channels && w.kernelHeight == 3 && w.kernelWidth == 3;
        const bool depthwise = threeByThree && w.strideHeight == 1 && w.strideWidth == 1 && w.top == 1 && w.left == 1 &&
                               w.bottom == 1 && w.right == 1;
        const bool halving = threeByThree && w.strideHeight == 2 && w.strideWidth == 2 && w.top == 0 && w.left == 0 &&
                             w.bottom == 1 && w.right == 1;
        const bool pointwise = groups == 1 && w.kernelHeight == 1 && w.kernelWidth == 1 && w.strideHeight == 1 &&
                               w.strideWidth == 1 && w.top == 0 && w.left == 0 && w.bottom == 0 && w.right == 0;
        // Weights are kept only where this processor has a kernel for the block; otherwise the
        // steps stay XNNPACK's.
        if (((depthwise || pointwise) && ResidualBlock::available(channels, false)) ||
            (halving && ResidualBlock::available(channels, true))) {
            BlockPart &part = m_blockParts[step.output];
            part.depthwise = depthwise || halving;
            part.halving = halving;
            part.bias = bias;
            // OutputsLast gives the [3][3][channels] and [input][output] layouts that
            // ResidualBlock's constructor takes.
            part.filter = filterOf(filter, FilterOrder::OutputsLast);
        }
    }

    // The step before last when it max pools 2x2 squares of `input` for the sum alone, as a
    // block that halves the picture adds its input.
    bool poolsForBlock(size_t input, size_t operand) const
    {
        const std::vector<Step> &steps = m_network.m_steps;
        if (steps.size() < 3) {
            return false;
        }
        // A halving block is added as pool, depthwise convolution, 1x1 convolution, then the sum,
        // so the pool is third from the end.
        const Step &pool = steps[steps.size() - 3];
        const Window &w = pool.window;
        return pool.kind == Kind::MaxPool && pool.inputs.front() == input && pool.output == operand &&
               m_pooledAlone.count(operand) && w.kernelHeight == 2 && w.kernelWidth == 2 && w.strideHeight == 2 &&
               w.strideWidth == 2 && w.top == 0 && w.left == 0 && w.bottom == 0 && w.right == 0 &&
               w.dilationHeight == 1 && w.dilationWidth == 1;
    }

    // A sum with its ReLU after a depthwise and a 1x1 convolution kept by keepForBlock, of the
    // sum's other operand: one ResidualBlock step instead of the three.
    bool addBlock(const OnnxModel::Node &node, size_t first, size_t second)
    {
        std::vector<Step> &steps = m_network.m_steps;
        // A block always ends in a ReLU, so a sum without one, or with fewer than two steps before
        // it, is left as it is.
        if (lowest(node) != 0.f || steps.size() < 2) {
            return false;
        }
        const Step &opening = steps[steps.size() - 2];
        const Step &mixing = steps.back();
        const auto depthwise = m_blockParts.find(opening.output);
        const auto pointwise = m_blockParts.find(mixing.output);
        // The last two steps must be a kept depthwise opening and a kept 1x1 convolution that
        // reads it, and the sum must read the 1x1 result.
        if (depthwise == m_blockParts.end() || pointwise == m_blockParts.end() || !depthwise->second.depthwise ||
            pointwise->second.depthwise || mixing.inputs.front() != opening.output ||
            (first != mixing.output && second != mixing.output)) {
            return false;
        }
        const size_t input = opening.inputs.front();
        const size_t added = first == mixing.output ? second : first;
        const bool halves = depthwise->second.halving;
        // The sum's other operand is the opening's own input for a block at stride 1, or the 2x2
        // pooling of it for a halving block.
        if (halves ? !poolsForBlock(input, added) : added != input) {
            return false;
        }
        const size_t channels = m_network.m_values[input].channels;
        Step step;
        step.kind = Kind::Block;
        step.inputs = {input};
        // The opening's window lets shapeValues size the block's output as the depthwise
        // convolution would: half the picture at stride 2.
        step.window = opening.window;
        step.kernel = std::make_unique<ResidualBlock>(
            channels, halves, std::move(depthwise->second.filter), std::move(depthwise->second.bias),
            std::move(pointwise->second.filter), std::move(pointwise->second.bias));
        // The input and window were copied out above, because opening and mixing refer to steps
        // that these pops remove; the pooling step goes too when the block halves.
        steps.pop_back();
        steps.pop_back();
        if (halves) {
            steps.pop_back();
        }
        // Clamped, so that the ReLU after the sum becomes another name for the block's output.
        step.output = result(node, channels, true);
        addStep(std::move(step));
        return true;
    }

    std::vector<float> biasOf(const OnnxModel::Node &node, size_t outputs) const
    {
        const OnnxModel::Tensor &bias = constantOf(node, 2);
        // One bias value per output channel; anything else is refused.
        if (bias.floats.size() != outputs) {
            unsupported("a convolution whose bias does not have one value an output channel");
        }
        return bias.floats;
    }

    // Where a filter's weights go: XNNPACK reads [outputs, h, w, inputs of a group], the
    // service's own kernels [h, w, inputs of a group, outputs].
    enum class FilterOrder { OutputsFirst, OutputsLast };

    // ONNX's [outputs, inputs of a group, h, w] in that order.
    static std::vector<float> filterOf(const OnnxModel::Tensor &filter, FilterOrder order)
    {
        const auto outputs = static_cast<size_t>(filter.dims[0]);
        const auto inputs = static_cast<size_t>(filter.dims[1]);
        const auto height = static_cast<size_t>(filter.dims[2]);
        const auto width = static_cast<size_t>(filter.dims[3]);
        std::vector<float> reordered(filter.floats.size());
        for (size_t o = 0; o < outputs; ++o) {
            for (size_t i = 0; i < inputs; ++i) {
                for (size_t y = 0; y < height; ++y) {
                    for (size_t x = 0; x < width; ++x) {
                        // For a depthwise filter of [24, 1, 3, 3], OutputsLast gives ((y * 3 + x)
                        // * 1 + 0) * 24 + o, the [3][3][24] layout; for a 1x1 filter of [24, 24,
                        // 1, 1] it gives i * 24 + o.
                        const size_t to = order == FilterOrder::OutputsFirst
                                              ? ((o * height + y) * width + x) * inputs + i
                                              : ((y * width + x) * inputs + i) * outputs + o;
                        reordered[to] = filter.floats[((o * inputs + i) * height + y) * width + x];
                    }
                }
            }
        }
        return reordered;
    }

    void addRelu(const OnnxModel::Node &node)
    {
        // A name already taken means the step that made this ReLU's input has done it.
        if (m_names.count(outputName(node))) {
            return; // done by the step that makes its input
        }
        const size_t input = valueOf(node, 0);
        const size_t channels = m_network.m_values[input].channels;
        Step step;
        step.kind = Kind::Relu;
        step.inputs = {input};
        xnn_operator_t op = nullptr;
        // Arguments are channels, input stride and output stride, all equal for one contiguous
        // tensor.
        check(xnn_create_clamp_nc_f32(channels, channels, channels, 0.f, kInfinity, 0, &op), "xnn_create_clamp_nc_f32");
        step.op.reset(op);
        step.output = result(node, channels, true);
        addStep(std::move(step));
    }

    void addSum(const OnnxModel::Node &node)
    {
        const size_t first = valueOf(node, 0);
        const size_t second = valueOf(node, 1);
        const size_t channels = m_network.m_values[first].channels;
        if (m_network.m_values[second].channels != channels) {
            unsupported("an addition of tensors of different channels");
        }
        // A sum that ends a residual block replaces the block's steps; only other sums become
        // XNNPACK additions.
        if (addBlock(node, first, second)) {
            return;
        }
        Step step;
        step.kind = Kind::Sum;
        step.inputs = {first, second};
        xnn_operator_t op = nullptr;
        // lowest() lets the addition do the ReLU that follows it.
        check(xnn_create_add_nd_f32(lowest(node), kInfinity, 0, &op), "xnn_create_add_nd_f32");
        step.op.reset(op);
        step.output = result(node, channels, true);
        addStep(std::move(step));
    }

    void addMaxPool(const OnnxModel::Node &node)
    {
        const size_t input = valueOf(node, 0);
        const size_t channels = m_network.m_values[input].channels;
        const std::vector<int64_t> kernel = node.integers("kernel_shape");
        Step step;
        step.kind = Kind::MaxPool;
        step.window = windowOf(node, attribute(kernel, 0, 1), attribute(kernel, 1, 1));
        step.inputs = {input};
        const Window &w = step.window;
        xnn_operator_t op = nullptr;
        check(xnn_create_max_pooling2d_nhwc_f32(w.top, w.right, w.bottom, w.left, w.kernelHeight, w.kernelWidth,
                                                w.strideHeight, w.strideWidth, w.dilationHeight, w.dilationWidth,
                                                channels, channels, channels, -kInfinity, kInfinity, 0, &op),
              "xnn_create_max_pooling2d_nhwc_f32");
        step.op.reset(op);
        // Not clamped, so a ReLU after a pooling stays its own step.
        step.output = result(node, channels);
        // Only a pooling with one reader may be removed by addBlock without taking a value that
        // something else reads.
        if (m_readers[outputName(node)] == 1) {
            m_pooledAlone.insert(step.output);
        }
        addStep(std::move(step));
    }

    // A block of one number, [1, channels, h, w]; its height and width follow whatever it is
    // put beside, so only its channels count.
    void addFill(const OnnxModel::Node &node)
    {
        const OnnxModel::Tensor &shape = constantOf(node, 0);
        // Only the channel count of the shape is read; the height and width come from whatever the
        // block is joined to.
        if (shape.integers.size() != 4 || shape.integers[1] <= 0 || shape.integers[1] > 1 << 16) {
            unsupported("a ConstantOfShape that is not a 4-dimensional block");
        }
        Fill fill;
        fill.channels = static_cast<size_t>(shape.integers[1]);
        const auto value = node.attributes.find("value");
        // The value attribute's first float fills the block; without one the fill is 0.
        if (value != node.attributes.end() && !value->second.tensor.floats.empty()) {
            fill.value = value->second.tensor.floats.front();
        }
        // No step is added; the fill waits under its name for a Concat to use it.
        m_fills[outputName(node)] = fill;
    }

    // A concatenation of a picture and a block of one number along the channels: padding.
    void addChannelPadding(const OnnxModel::Node &node)
    {
        if (node.integer("axis", 0) != 1 || node.inputs.size() != 2) {
            unsupported("a concatenation other than of two tensors along the channels");
        }
        const auto fillFirst = m_fills.find(node.inputs[0]);
        const auto fillSecond = m_fills.find(node.inputs[1]);
        // Exactly one of the two inputs must be a fill; two fills or two pictures are refused.
        if ((fillFirst == m_fills.end()) == (fillSecond == m_fills.end())) {
            unsupported("a concatenation other than of a picture and a block of one number");
        }
        // A fill listed first pads the channels before the picture; listed second, after it.
        const bool before = fillFirst != m_fills.end();
        const Fill &fill = before ? fillFirst->second : fillSecond->second;
        Meaning meaning = Meaning::Nchw;
        const size_t input = valueOf(node, before ? 1 : 0, &meaning);
        if (meaning != Meaning::Nchw) {
            unsupported("a concatenation along the channels of an NHWC tensor");
        }
        Step step;
        step.kind = Kind::Padding;
        step.inputs = {input};
        step.channelsBefore = before ? fill.channels : 0;
        step.channelsAfter = before ? 0 : fill.channels;
        xnn_operator_t op = nullptr;
        // The x32 operator copies 32-bit words, so it is given the padding float's own bits.
        check(xnn_create_constant_pad_nd_x32(&fill.value, 0, &op), "xnn_create_constant_pad_nd_x32");
        step.op.reset(op);
        step.output = result(node, m_network.m_values[input].channels + fill.channels);
        addStep(std::move(step));
    }

    void markOutputs()
    {
        const std::vector<std::string> &outputs = m_model.outputs();
        m_network.m_outputs.resize(outputs.size());
        for (size_t i = 0; i < outputs.size(); ++i) {
            const auto found = m_names.find(outputs[i]);
            // Each output needs a value of its own that a step writes, so the picture itself and a
            // value that is already an output are refused.
            if (found == m_names.end() || found->second.first == m_network.m_inputValue ||
                m_network.m_values[found->second.first].output >= 0) {
                unsupported("the output " + outputs[i] + " is not made by a step of its own");
            }
            // XNNPACK's NHWC is the model's order only where it means NHWC, or has one channel.
            if (found->second.second == Meaning::Nchw && m_network.m_values[found->second.first].channels > 1) {
                unsupported("the output " + outputs[i] + " in NCHW order");
            }
            // The value then writes into this output's own vector instead of a shared buffer.
            m_network.m_values[found->second.first].output = static_cast<int>(i);
        }
    }

    // Each step's result takes a buffer that none of the values still to be read holds; a value
    // gives its buffer back after the last step that reads it.
    void assignBuffers()
    {
        // For steps A (picture to v1), B (v1 to v2) and C (v2 to output v3): the picture takes
        // buffer 0 and v1 buffer 1, then 0 is freed after A; v2 takes 0 and 1 is freed; v3 needs
        // none, so two buffers serve the whole network.
        std::vector<Value> &values = m_network.m_values;
        std::vector<size_t> lastReader(values.size(), 0);
        for (size_t s = 0; s < m_network.m_steps.size(); ++s) {
            for (size_t input : m_network.m_steps[s].inputs) {
                lastReader[input] = s;
            }
        }
        std::vector<size_t> free;
        size_t buffers = 0;
        const auto take = [&] {
            if (free.empty()) {
                return buffers++;
            }
            const size_t buffer = free.back();
            free.pop_back();
            return buffer;
        };
        values[m_network.m_inputValue].buffer = take();
        for (size_t s = 0; s < m_network.m_steps.size(); ++s) {
            const Step &step = m_network.m_steps[s];
            Value &output = values[step.output];
            if (output.output < 0) {
                // The result takes its buffer before the step's inputs free theirs, so a step
                // never writes into a buffer it reads.
                output.buffer = take();
            }
            for (size_t value = 0; value < values.size(); ++value) {
                // lastReader starts at 0, so isReadBy keeps step 0 from freeing values it does not
                // read; outputs hold no shared buffer to free.
                if (lastReader[value] == s && isReadBy(value, step) && values[value].output < 0) {
                    free.push_back(values[value].buffer);
                }
            }
        }
        // Only the count is known here; input() sizes each buffer once the picture's size is
        // known.
        m_network.m_buffers.resize(buffers);
    }

    static bool isReadBy(size_t value, const Step &step)
    {
        return std::find(step.inputs.begin(), step.inputs.end(), value) != step.inputs.end();
    }

    struct Fill {
        size_t channels = 0;
        float value = 0.f;
    };

    struct BlockPart {
        bool depthwise = false;
        bool halving = false;
        std::vector<float> filter;
        std::vector<float> bias;
    };

    XnnpackNetwork &m_network;
    const OnnxModel &m_model;
    // ONNX name to value index and what order the name means.
    std::map<std::string, std::pair<size_t, Meaning>> m_names;
    // Name of a convolution's or sum's result to the name of the ReLU output it can stand for.
    std::map<std::string, std::string> m_reluOf;
    std::map<std::string, Fill> m_fills;
    std::map<std::string, int> m_readers;
    // Kept weights, keyed by the value the convolution writes.
    std::map<size_t, BlockPart> m_blockParts;
    // Max poolings whose result only a sum reads.
    std::set<size_t> m_pooledAlone;
};

void XnnpackNetwork::OperatorDeleter::operator()(xnn_operator *op) const
{
    xnn_delete_operator(op);
}

XnnpackNetwork::XnnpackNetwork(const OnnxModel &model)
{
    // XNNPACK must be initialized before the Builder creates any operator.
    initializeOnce();
    Builder(*this, model).build();
}

XnnpackNetwork::~XnnpackNetwork() = default;

size_t XnnpackNetwork::channels() const
{
    return m_values[m_inputValue].channels;
}

// Called for each new picture size; it reshapes every value and resizes the buffers, so pointers
// from an earlier call may no longer be valid.
float *XnnpackNetwork::input(int height, int width)
{
    if (height <= 0 || width <= 0) {
        unsupported("a picture of " + std::to_string(width) + " x " + std::to_string(height));
    }
    shapeValues(height, width);
    std::vector<size_t> sizes(m_buffers.size(), 0);
    for (const Value &value : m_values) {
        // A value of 64 x 64 x 24 needs 98304 floats plus the spare ones; a shared buffer grows to
        // its largest value.
        const size_t size = value.height * value.width * value.channels + kSpareFloats;
        if (value.output >= 0) {
            Output &output = m_outputs[static_cast<size_t>(value.output)];
            output.shape = {value.height, value.width, value.channels};
            // Outputs reserve the spare floats but hold only their values, so size() counts real
            // values while reads past the end stay in memory.
            output.values.reserve(size);
            output.values.resize(size - kSpareFloats);
        } else {
            sizes[value.buffer] = std::max(sizes[value.buffer], size);
        }
    }
    for (size_t i = 0; i < m_buffers.size(); ++i) {
        m_buffers[i].resize(sizes[i]);
    }
    return dataOf(m_inputValue);
}

void XnnpackNetwork::shapeValues(int height, int width)
{
    m_values[m_inputValue].height = static_cast<size_t>(height);
    m_values[m_inputValue].width = static_cast<size_t>(width);
    // Steps go in order, so each input's size is known before its step needs it; padding, ReLU and
    // sum steps keep their input's size.
    for (const Step &step : m_steps) {
        const Value &input = m_values[step.inputs.front()];
        Value &output = m_values[step.output];
        output.height = input.height;
        output.width = input.width;
        if (step.kind == Kind::Convolution || step.kind == Kind::MaxPool || step.kind == Kind::Block) {
            const Window &w = step.window;
            output.height = outputSide(input.height, w.top, w.bottom, w.kernelHeight, w.strideHeight, w.dilationHeight);
            output.width = outputSide(input.width, w.left, w.right, w.kernelWidth, w.strideWidth, w.dilationWidth);
        }
        if (step.kind == Kind::Sum) {
            const Value &other = m_values[step.inputs.back()];
            // The check runs for each picture size, since branches with different windows may
            // agree on one size and not another.
            if (other.height != input.height || other.width != input.width) {
                unsupported("an addition of tensors of different sizes for a picture of " + std::to_string(width) +
                            " x " + std::to_string(height));
            }
        }
    }
}

float *XnnpackNetwork::dataOf(size_t value)
{
    const Value &held = m_values[value];
    if (held.output >= 0) {
        return m_outputs[static_cast<size_t>(held.output)].values.data();
    }
    return m_buffers[held.buffer].data();
}

const std::vector<XnnpackNetwork::Output> &XnnpackNetwork::run()
{
    for (const Step &step : m_steps) {
        // The service's kernels take raw pointers and sizes directly; XNNPACK steps are set up
        // again on every run, since buffers may move when input() resizes them.
        if (step.kernel) {
            const Value &input = m_values[step.inputs.front()];
            const Value &output = m_values[step.output];
            step.kernel->run(dataOf(step.inputs.front()), dataOf(step.output), input.height, input.width, output.height,
                             output.width);
            continue;
        }
        setUp(step);
        check(xnn_run_operator(step.op.get(), nullptr), "xnn_run_operator");
    }
    return m_outputs;
}

void XnnpackNetwork::setUp(const Step &step)
{
    const Value &input = m_values[step.inputs.front()];
    const float *in = dataOf(step.inputs.front());
    float *out = dataOf(step.output);
    // Additions and paddings are given the tensor as four NHWC dims.
    const std::array<size_t, 4> shape{1, input.height, input.width, input.channels};
    switch (step.kind) {
    case Kind::Convolution:
        check(xnn_setup_convolution2d_nhwc_f32(step.op.get(), 1, input.height, input.width, in, out, nullptr),
              "xnn_setup_convolution2d_nhwc_f32");
        return;
    case Kind::MaxPool:
        check(xnn_setup_max_pooling2d_nhwc_f32(step.op.get(), 1, input.height, input.width, in, out, nullptr),
              "xnn_setup_max_pooling2d_nhwc_f32");
        return;
    case Kind::Sum:
        check(xnn_setup_add_nd_f32(step.op.get(), shape.size(), shape.data(), shape.size(), shape.data(), in,
                                   dataOf(step.inputs.back()), out, nullptr),
              "xnn_setup_add_nd_f32");
        return;
    case Kind::Padding: {
        // Padding only the last axis, which in NHWC is the channels.
        const std::array<size_t, 4> before{0, 0, 0, step.channelsBefore};
        const std::array<size_t, 4> after{0, 0, 0, step.channelsAfter};
        check(xnn_setup_constant_pad_nd_x32(step.op.get(), shape.size(), shape.data(), before.data(), after.data(), in,
                                            out, nullptr),
              "xnn_setup_constant_pad_nd_x32");
        return;
    }
    case Kind::Relu:
        check(xnn_setup_clamp_nc_f32(step.op.get(), input.height * input.width, in, out, nullptr),
              "xnn_setup_clamp_nc_f32");
        return;
    // Block steps carry a kernel, which run() calls without setting anything up.
    case Kind::Block:
        return;
    }
}
