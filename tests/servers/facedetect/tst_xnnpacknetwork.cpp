// The detector's network as XNNPACK runs it: read from ONNX files, answering as OpenCV's own
// ONNX importer does on the BlazeFace files, on pictures of any size, with its first convolution
// and residual blocks done by kernels of its own where the processor allows, and refusing with
// a message what it cannot run.
#include "OnnxModel.h"
#include "TestPictures.h"
#include "XnnpackNetwork.h"

#include <QDir>
#include <QDirIterator>
#include <QtTest>

#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <stdexcept>

namespace {

// A protobuf message written field by field, enough to make small ONNX files.
class Proto {
public:
    // Writes a varint field: the key with wire type 0, then the value seven bits at a time. For
    // example, integer(2, 1) gives the bytes 0x10 0x01.
    Proto &integer(uint32_t field, uint64_t value)
    {
        key(field, 0);
        varint(value);
        return *this;
    }
    // Writes a length-delimited field (wire type 2): the key, the byte count as a varint, then the
    // bytes. Strings, nested messages and packed arrays all use it.
    Proto &bytes(uint32_t field, const std::string &value)
    {
        key(field, 2);
        varint(value.size());
        m_bytes += value;
        return *this;
    }
    // A nested message is stored as the nested Proto's bytes in a length-delimited field, so the
    // nested Proto must be complete before it is embedded.
    Proto &message(uint32_t field, const Proto &value) { return bytes(field, value.m_bytes); }
    // Copies the floats' bytes as they lie in memory, four per value, into a single
    // length-delimited field.
    Proto &floats(uint32_t field, const std::vector<float> &values)
    {
        return bytes(field, std::string(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(float)));
    }
    // Packs the values as consecutive varints inside one length-delimited field. A negative value
    // is cast to its 64-bit two's complement, which takes ten bytes.
    Proto &integers(uint32_t field, const std::vector<int64_t> &values)
    {
        Proto packed;
        for (int64_t value : values) {
            packed.varint(static_cast<uint64_t>(value));
        }
        return bytes(field, packed.m_bytes);
    }
    const std::string &data() const { return m_bytes; }

private:
    // The key is the field number shifted left three bits, ORed with the wire type. For example,
    // field 12 with wire type 2 gives 98.
    void key(uint32_t field, uint32_t wireType) { varint(field << 3 | wireType); }
    // Little-endian base 128: low seven bits first, with the high bit set while more bits remain.
    // For example, 300 gives 0xAC 0x02. The do-while makes zero write a single 0x00 byte.
    void varint(uint64_t value)
    {
        do {
            m_bytes += static_cast<char>((value & 0x7f) | (value > 0x7f ? 0x80 : 0));
            value >>= 7;
        } while (value);
    }
    std::string m_bytes;
};

// A tensor with its dimensions packed in field 1, a type code in field 2, the name in field 8 and
// the raw float bytes in field 9. The values are not checked against the dimensions.
Proto floatTensor(const std::string &name, const std::vector<int64_t> &dims, const std::vector<float> &values)
{
    return Proto().integers(1, dims).integer(2, 1).bytes(8, name).floats(9, values);
}

// A one-dimensional integer tensor whose only dimension is the number of values, with the values
// themselves packed as varints in field 7.
Proto intTensor(const std::string &name, const std::vector<int64_t> &values)
{
    return Proto().integers(1, {static_cast<int64_t>(values.size())}).integer(2, 7).bytes(8, name).integers(7, values);
}

// An attribute holding a list of integers: its name in field 1, the packed values in field 8, and
// a type code in field 20.
Proto intsAttribute(const std::string &name, const std::vector<int64_t> &values)
{
    return Proto().bytes(1, name).integers(8, values).integer(20, 7);
}

// Each input becomes its own field 1 entry, in order, so Conv sees data, weights and an optional
// bias by position. Then come the output, the operation name and the attributes as nested
// messages.
Proto node(const std::string &op, const std::vector<std::string> &inputs, const std::string &output,
           const std::vector<Proto> &attributes = {})
{
    Proto made;
    for (const std::string &input : inputs) {
        made.bytes(1, input);
    }
    made.bytes(2, output).bytes(4, op);
    for (const Proto &attribute : attributes) {
        made.message(5, attribute);
    }
    return made;
}

// Nodes go into field 1 and constants into field 5 of the graph. The graph always declares one
// input named "picture" and one output named "result", so every model built here must read
// "picture" and write "result".
std::string modelOf(const std::vector<Proto> &nodes, const std::vector<Proto> &constants)
{
    Proto graph;
    for (const Proto &each : nodes) {
        graph.message(1, each);
    }
    for (const Proto &constant : constants) {
        graph.message(5, constant);
    }
    graph.message(11, Proto().bytes(1, "picture")).message(12, Proto().bytes(1, "result"));
    return Proto().integer(1, 7).message(7, graph).data();
}

// picture (NHWC, 2 channels) -> 1x1 convolution to one channel -> ReLU -> 2x2 max pooling ->
// one channel of 0.25 added in front -> NHWC: a small net with every kind of step that needs
// reordering or whose size follows the picture's.
std::string smallModel(const std::string &activation = "Relu")
{
    // With weights {1, -10} and bias 0.5, the convolution gives picture[0] - 10 * picture[1] +
    // 0.5, the formula the size test recomputes. The 1x1x7x7 constant fits a 14 x 14 picture after
    // pooling, yet the test expects the 0.25 channel at every pooled pixel for other sizes too.
    // Because it is concatenated first, 0.25 lands in channel 0.
    return modelOf({node("Transpose", {"picture"}, "nchw", {intsAttribute("perm", {0, 3, 1, 2})}),
                    node("Conv", {"nchw", "weights", "bias"}, "mixed"), node(activation, {"mixed"}, "positive"),
                    node("MaxPool", {"positive"}, "pooled",
                         {intsAttribute("kernel_shape", {2, 2}), intsAttribute("strides", {2, 2})}),
                    node("ConstantOfShape", {"shape"}, "quarter",
                         {Proto().bytes(1, "value").message(5, floatTensor("", {1}, {0.25f})).integer(20, 4)}),
                    node("Concat", {"quarter", "pooled"}, "padded", {Proto().bytes(1, "axis").integer(3, 1)}),
                    node("Transpose", {"padded"}, "result", {intsAttribute("perm", {0, 2, 3, 1})})},
                   {floatTensor("weights", {1, 2, 1, 1}, {1.f, -10.f}), floatTensor("bias", {1}, {0.5f}),
                    intTensor("shape", {1, 1, 7, 7})});
}

// picture (one channel) -> 1x1 convolution by 1 -> 2x2 max pooling -> one channel of -1 added
// behind -> ReLU: a ReLU after steps that do not clamp by themselves.
std::string reluLastModel()
{
    // The convolution has no bias and a weight of 1, so it passes the picture through unchanged.
    // The 1x1x2x2 constant fits a 4 x 4 picture pooled, and the -1 channel goes second, so after
    // the ReLU the second value of each pixel must be 0.
    return modelOf(
        {node("Transpose", {"picture"}, "nchw", {intsAttribute("perm", {0, 3, 1, 2})}),
         node("Conv", {"nchw", "one"}, "same"),
         node("MaxPool", {"same"}, "pooled", {intsAttribute("kernel_shape", {2, 2}), intsAttribute("strides", {2, 2})}),
         node("ConstantOfShape", {"shape"}, "minusOne",
              {Proto().bytes(1, "value").message(5, floatTensor("", {1}, {-1.f})).integer(20, 4)}),
         node("Concat", {"pooled", "minusOne"}, "padded", {Proto().bytes(1, "axis").integer(3, 1)}),
         node("Relu", {"padded"}, "positive"),
         node("Transpose", {"positive"}, "result", {intsAttribute("perm", {0, 2, 3, 1})})},
        {floatTensor("one", {1, 1, 1, 1}, {1.f}), intTensor("shape", {1, 1, 2, 2})});
}

// The residual block that BlazeFace repeats: picture (NHWC, 24, 48 or 96 channels) -> 3x3
// depthwise convolution -> 1x1 convolution -> the picture added -> ReLU -> NHWC. A block that
// halves the picture runs the depthwise convolution at stride 2, padded below and to the right,
// and adds the picture max pooled over 2x2 squares.

std::vector<float> wavy(size_t count, float step)
{
    // Fixed, repeatable values in [-0.5, 0.5] that never repeat in a simple pattern. For example,
    // wavy(3, 0.5f) gives about {0, 0.240, 0.421}. The model and its written-out reference call it
    // with the same arguments, so their weights agree.
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        values[i] = 0.5f * std::sin(static_cast<float>(i) * step);
    }
    return values;
}

std::string residualBlockModel(int64_t c, bool halves, bool residualFirst)
{
    // The residual branch is the picture itself, or the picture max pooled 2x2 when the block
    // halves it.
    const std::string residual = halves ? "pooled" : "nchw";
    const std::vector<std::string> operands =
        residualFirst ? std::vector<std::string>{residual, "mixed"} : std::vector<std::string>{"mixed", residual};
    // A group count equal to the channel count makes the 3x3 convolution depthwise, which is why
    // its weights are c x 1 x 3 x 3.
    const Proto depthwise = Proto().bytes(1, "group").integer(3, c).integer(20, 2);
    std::vector<Proto> nodes{node("Transpose", {"picture"}, "nchw", {intsAttribute("perm", {0, 3, 1, 2})})};
    if (halves) {
        nodes.push_back(node("MaxPool", {"nchw"}, "pooled",
                             {intsAttribute("kernel_shape", {2, 2}), intsAttribute("strides", {2, 2})}));
        nodes.push_back(node("Conv", {"nchw", "spreading", "spreadBias"}, "spread",
                             {depthwise, intsAttribute("pads", {0, 0, 1, 1}), intsAttribute("strides", {2, 2})}));
    } else {
        nodes.push_back(node("Conv", {"nchw", "spreading", "spreadBias"}, "spread",
                             {depthwise, intsAttribute("pads", {1, 1, 1, 1})}));
    }
    nodes.push_back(node("Conv", {"spread", "mixing", "mixBias"}, "mixed"));
    nodes.push_back(node("Add", operands, "summed"));
    nodes.push_back(node("Relu", {"summed"}, "positive"));
    nodes.push_back(node("Transpose", {"positive"}, "result", {intsAttribute("perm", {0, 2, 3, 1})}));
    // The same wavy arguments as residualBlockOf, value for value, so the written-out block can
    // recompute every weight.
    return modelOf(nodes, {floatTensor("spreading", {c, 1, 3, 3}, wavy(c * 9, 0.37f)),
                           floatTensor("spreadBias", {c}, wavy(c, 1.1f)),
                           floatTensor("mixing", {c, c, 1, 1}, wavy(c * c, 0.53f)),
                           floatTensor("mixBias", {c}, wavy(c, 0.71f))});
}

// What residualBlockModel computes, written out.
std::vector<float> residualBlockOf(int c, bool halves, const std::vector<float> &picture, int height, int width)
{
    const std::vector<float> spreading = wavy(c * 9, 0.37f), spreadBias = wavy(c, 1.1f);
    const std::vector<float> mixing = wavy(c * c, 0.53f), mixBias = wavy(c, 0.71f);
    const int stride = halves ? 2 : 1;
    // The padding before each side: 1 all round for a same-size block, 0 at the top and left when
    // halving, where the padding lies only below and to the right.
    const int before = halves ? 0 : 1;
    // This matches the 2x2 stride-2 pooling. For example, 7 rows give 3 and 8 rows give 4; the
    // padded convolution gives the same, (7 + 1 - 3) / 2 + 1 = 3.
    const int outputHeight = halves ? (height - 2) / 2 + 1 : height;
    const int outputWidth = halves ? (width - 2) / 2 + 1 : width;
    // Indexes the NHWC picture: row, then column, then channel.
    const auto at = [&](int y, int x, int channel) {
        return picture[(y * width + x) * c + channel];
    };
    std::vector<float> result(static_cast<size_t>(outputHeight * outputWidth * c));
    // Holds the depthwise results of every channel at one output pixel, because the 1x1 mixing
    // below reads all of them before moving on.
    std::vector<float> spread(c);
    for (int y = 0; y < outputHeight; ++y) {
        for (int x = 0; x < outputWidth; ++x) {
            for (int channel = 0; channel < c; ++channel) {
                float sum = spreadBias[channel];
                for (int dy = 0; dy < 3; ++dy) {
                    for (int dx = 0; dx < 3; ++dx) {
                        const int row = stride * y + dy - before;
                        const int column = stride * x + dx - before;
                        // Taps that fall outside the picture read the zero padding, so they add
                        // nothing.
                        if (row >= 0 && row < height && column >= 0 && column < width) {
                            // The weights are laid out c x 1 x 3 x 3: the channel, then the row
                            // and column of the tap.
                            sum += spreading[channel * 9 + dy * 3 + dx] * at(row, column, channel);
                        }
                    }
                }
                spread[channel] = sum;
            }
            for (int out = 0; out < c; ++out) {
                // With odd sides, the last row or column is never read by this pooling. For a 7 x
                // 13 picture, row 6 and column 12 are left out.
                const float residual = halves ? std::max({at(2 * y, 2 * x, out), at(2 * y, 2 * x + 1, out),
                                                          at(2 * y + 1, 2 * x, out), at(2 * y + 1, 2 * x + 1, out)})
                                              : at(y, x, out);
                float sum = mixBias[out] + residual;
                for (int in = 0; in < c; ++in) {
                    // The mixing weights are c x c x 1 x 1, with the output channel first.
                    sum += mixing[out * c + in] * spread[in];
                }
                // The ReLU comes after the residual has been added, as in the model.
                result[(y * outputWidth + x) * c + out] = std::max(0.f, sum);
            }
        }
    }
    return result;
}

// The convolution that opens BlazeFace: picture (NHWC, 3 colours) -> 5x5 windows at stride 2
// into 24 channels, zeros `pads` around (top, left, bottom, right) -> optional ReLU -> NHWC.
constexpr int kColourChannels = 24;

std::string colourConvolutionModel(const std::vector<int64_t> &pads, bool relu)
{
    // The pads run top, left, bottom and right, the order colourConvolutionOf reads them in.
    std::vector<Proto> nodes{
        node("Transpose", {"picture"}, "nchw", {intsAttribute("perm", {0, 3, 1, 2})}),
        node("Conv", {"nchw", "filter", "bias"}, "mixed",
             {intsAttribute("strides", {2, 2}), intsAttribute("pads", pads), intsAttribute("kernel_shape", {5, 5})})};
    if (relu) {
        nodes.push_back(node("Relu", {"mixed"}, "positive"));
    }
    // The final transpose reads the ReLU's output when there is one, and otherwise the
    // convolution's.
    nodes.push_back(node("Transpose", {relu ? "positive" : "mixed"}, "result", {intsAttribute("perm", {0, 2, 3, 1})}));
    // The filter is 24 x 3 x 5 x 5, from the same wavy arguments colourConvolutionOf uses.
    return modelOf(nodes, {floatTensor("filter", {kColourChannels, 3, 5, 5}, wavy(kColourChannels * 75, 0.41f)),
                           floatTensor("bias", {kColourChannels}, wavy(kColourChannels, 0.9f))});
}

// What colourConvolutionModel computes, written out.
std::vector<float> colourConvolutionOf(const std::vector<float> &picture, int height, int width,
                                       const std::vector<int64_t> &pads, bool relu)
{
    const std::vector<float> filter = wavy(kColourChannels * 75, 0.41f), bias = wavy(kColourChannels, 0.9f);
    const int top = static_cast<int>(pads[0]), left = static_cast<int>(pads[1]);
    // With BlazeFace's pads {1, 1, 2, 2} on 2 x 2, this gives (2 + 3 - 5) / 2 + 1 = 1, one window.
    // On 13 x 30 it gives 6 x 15.
    const int outputHeight = (height + top + static_cast<int>(pads[2]) - 5) / 2 + 1;
    const int outputWidth = (width + left + static_cast<int>(pads[3]) - 5) / 2 + 1;
    std::vector<float> result;
    for (int y = 0; y < outputHeight; ++y) {
        for (int x = 0; x < outputWidth; ++x) {
            for (int out = 0; out < kColourChannels; ++out) {
                float sum = bias[out];
                for (int colour = 0; colour < 3; ++colour) {
                    for (int dy = 0; dy < 5; ++dy) {
                        for (int dx = 0; dx < 5; ++dx) {
                            // Window positions start 2 * y rows down, shifted up by the top
                            // padding. Taps outside the picture read zeros.
                            const int row = 2 * y + dy - top, column = 2 * x + dx - left;
                            if (row >= 0 && row < height && column >= 0 && column < width) {
                                // The filter is indexed by output channel, colour, tap row and tap
                                // column; the picture by row, column and colour (NHWC).
                                sum += filter[((out * 3 + colour) * 5 + dy) * 5 + dx] *
                                       picture[(row * width + column) * 3 + colour];
                            }
                        }
                    }
                }
                // Values are appended in row, column, channel order, so the result is NHWC like
                // the network's output.
                result.push_back(relu ? std::max(0.f, sum) : sum);
            }
        }
    }
    return result;
}

QString modelsDir()
{
    // Empty when the variable is unset.
    return qEnvironmentVariable("OMBREL_MODELS_DIR");
}

QString modelFile(const QString &name)
{
    // Searches the directory and its subdirectories for a file with exactly this name and returns
    // the first match. It returns an empty string when none exists, and the BlazeFace test skips
    // on that.
    QDirIterator files(modelsDir(), {name}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

} // namespace

// Lets the colour convolution's pads travel through QTest's data columns and QFETCH.
Q_DECLARE_METATYPE(std::vector<int64_t>)

class TestXnnpackNetwork : public QObject {
    Q_OBJECT

private slots:
    void answersAsOpenCvOnBlazeFace_data();
    void answersAsOpenCvOnBlazeFace();
    void runsASmallNetworkOnPicturesOfAnySize_data();
    void runsASmallNetworkOnPicturesOfAnySize();
    void clampsAfterStepsThatDoNot();
    void runsResidualBlocksAsWritten_data();
    void runsResidualBlocksAsWritten();
    void runsTheColourConvolutionAsWritten_data();
    void runsTheColourConvolutionAsWritten();
    void refusesWhatItCannotRun_data();
    void refusesWhatItCannotRun();
};

void TestXnnpackNetwork::answersAsOpenCvOnBlazeFace_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("side");
    // Each BlazeFace file with the square input side it expects.
    QTest::newRow("back model") << "face_detection_back_256x256_barracuda.onnx" << 256;
    QTest::newRow("front model") << "face_detection_front_128x128_barracuda.onnx" << 128;
}

void TestXnnpackNetwork::answersAsOpenCvOnBlazeFace()
{
    QFETCH(QString, fileName);
    QFETCH(int, side);
    const QString path = modelFile(fileName);
    if (path.isEmpty()) {
        QSKIP("no BlazeFace files under OMBREL_MODELS_DIR (tools/install-models)");
    }
    cv::Mat photo = cv::imread(TestPictures::graceHopper().toStdString());
    QVERIFY(!photo.empty());
    // INTER_AREA averages the pixels when shrinking; both networks receive the resized picture.
    cv::resize(photo, photo, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    cv::Mat input;
    // Maps 8-bit colours onto [-1, 1]: 0 becomes -1, 255 becomes 1. The picture stays in imread's
    // channel order, and both networks read the same buffer.
    photo.convertTo(input, CV_32FC3, 2.0 / 255.0, -1.0);

    XnnpackNetwork network(OnnxModel::fromFile(path.toStdString()));
    // input() hands back a buffer for a side x side NHWC picture of three channels, which must be
    // filled before run().
    std::copy_n(input.ptr<float>(), input.total() * 3, network.input(side, side));
    const std::vector<XnnpackNetwork::Output> &outputs = network.run();

    cv::dnn::Net reference = cv::dnn::readNetFromONNX(path.toStdString());
    const int shape[] = {1, side, side, 3};
    // The Mat only wraps the same float buffer, giving OpenCV a 1 x side x side x 3 tensor.
    reference.setInput(cv::Mat(4, shape, CV_32F, input.ptr<float>()));
    std::vector<cv::Mat> expected;
    // The comparison pairs outputs by position, so both must list the unconnected outputs in the
    // same order.
    reference.forward(expected, reference.getUnconnectedOutLayersNames());

    QCOMPARE(outputs.size(), expected.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
        QCOMPARE(outputs[i].values.size(), expected[i].total());
        const cv::Mat actual(1, static_cast<int>(outputs[i].values.size()), CV_32F,
                             const_cast<float *>(outputs[i].values.data()));
        const double largest = cv::norm(expected[i].reshape(1, 1), cv::NORM_INF);
        const double difference = cv::norm(actual, expected[i].reshape(1, 1), cv::NORM_INF);
        // The tolerance scales with the largest expected magnitude, but is never tighter than
        // 1e-4. For example, a largest value of 50 allows 5e-3.
        QVERIFY2(difference <= 1e-4 * std::max(1.0, largest),
                 qPrintable(QStringLiteral("output %1 differs by %2").arg(i).arg(difference)));
    }
}

void TestXnnpackNetwork::runsASmallNetworkOnPicturesOfAnySize_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    // Odd sides lose a row or column to the pooling: 9 x 3 pools to 4 x 1.
    QTest::newRow("the size it was written for") << 14 << 14;
    QTest::newRow("wider") << 4 << 10;
    QTest::newRow("taller, odd sides") << 9 << 3;
}

void TestXnnpackNetwork::runsASmallNetworkOnPicturesOfAnySize()
{
    QFETCH(int, height);
    QFETCH(int, width);
    std::vector<float> picture(static_cast<size_t>(height * width * 2));
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = std::sin(static_cast<float>(i) * 0.7f);
    }
    // One network for every size, as the detector keeps it.
    XnnpackNetwork network(OnnxModel::fromBytes(smallModel()));
    // Running at 2 x 2 and 6 x 6 first checks that the network still answers correctly at a new
    // size after it has already run at others.
    for (int side : {2, 6}) {
        std::fill_n(network.input(side, side), side * side * 2, 1.f);
        network.run();
    }
    // input() is called again for the new size, after the earlier runs and before this run.
    std::copy(picture.begin(), picture.end(), network.input(height, width));

    const XnnpackNetwork::Output &result = network.run().at(0);
    // The shape has no batch dimension: half the height, half the width, then the two channels.
    QCOMPARE(result.shape, (std::vector<size_t>{static_cast<size_t>(height / 2), static_cast<size_t>(width / 2), 2}));
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            // Starting the maximum at 0 is fine because every candidate has been clamped to at
            // least 0 by the ReLU.
            float pooled = 0.f;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const size_t at = static_cast<size_t>(((2 * y + dy) * width + 2 * x + dx) * 2);
                    pooled = std::max(pooled, std::max(0.f, picture[at] - 10.f * picture[at + 1] + 0.5f));
                }
            }
            const size_t at = static_cast<size_t>((y * (width / 2) + x) * 2);
            // The constant channel must come out exactly 0.25 at every pixel, whatever the picture
            // size.
            QCOMPARE(result.values[at], 0.25f);
            QVERIFY2(
                std::abs(result.values[at + 1] - pooled) < 1e-5f,
                qPrintable(
                    QStringLiteral("at %1,%2: %3 instead of %4").arg(x).arg(y).arg(result.values[at + 1]).arg(pooled)));
        }
    }
}

void TestXnnpackNetwork::clampsAfterStepsThatDoNot()
{
    XnnpackNetwork network(OnnxModel::fromBytes(reluLastModel()));
    // The 2x2 maxima -1 and -0.5 are negative, and the padding is -1, so only a ReLU run after the
    // concatenation turns them into the zeros expected below.
    const float picture[] = {-4.f, -3.f, 1.f,  -2.f, //
                             -2.f, -1.f, -5.f, -6.f, //
                             7.f,  -1.f, -1.f, -1.f, //
                             -1.f, -1.f, -1.f, -0.5f};
    std::copy(std::begin(picture), std::end(picture), network.input(4, 4));
    const XnnpackNetwork::Output &result = network.run().at(0);
    // Pooled maxima -1, 1, 7, -0.5 and the padded -1 beside each, all clamped at 0.
    QCOMPARE(result.values, (std::vector<float>{0.f, 0.f, 1.f, 0.f, 7.f, 0.f, 0.f, 0.f}));
}

void TestXnnpackNetwork::runsResidualBlocksAsWritten_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("halves");
    QTest::addColumn<bool>("residualFirst");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    // BlazeFace's widths, whichever runs them here; and picture widths that a kernel taking
    // several pixels at a time ends at and between.
    for (const int channels : {24, 48, 96}) {
        // Names each row after its channel count and shape, and returns the row so the remaining
        // columns can be streamed onto it.
        const auto row = [channels](const char *shape) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1 channels, %2").arg(channels).arg(QLatin1String(shape))))
                   << channels;
        };
        // A single pixel: the 3x3 window sees only its centre, and every other tap falls in the
        // padding.
        row("one pixel") << false << false << 1 << 1;
        row("a row of 13") << false << false << 1 << 13;
        row("9 x 12") << false << false << 9 << 12;
        row("residual added first, 7 x 5") << false << true << 7 << 5;
        row("residual added first, 3 x 26") << false << true << 3 << 26;
        // Even sides reach into the padding below and to the right; odd ones leave a row and a
        // column out of the pooling.
        if (channels < 96) {
            row("halving 2 x 2") << true << false << 2 << 2;
            row("halving 8 x 22") << true << false << 8 << 22;
            row("halving 7 x 13") << true << false << 7 << 13;
            row("halving, pooled input added first, 6 x 19") << true << true << 6 << 19;
        }
    }
}

void TestXnnpackNetwork::runsResidualBlocksAsWritten()
{
    QFETCH(int, channels);
    QFETCH(bool, halves);
    QFETCH(bool, residualFirst);
    QFETCH(int, height);
    QFETCH(int, width);
    const std::vector<float> picture = wavy(static_cast<size_t>(height * width * channels), 0.29f);
    XnnpackNetwork network(OnnxModel::fromBytes(residualBlockModel(channels, halves, residualFirst)));
    // A first run at 16 x 16 means the test size is reached only after the network has already run
    // at another size.
    std::fill_n(network.input(16, 16), 16 * 16 * channels, 1.f);
    network.run();
    std::copy(picture.begin(), picture.end(), network.input(height, width));

    const XnnpackNetwork::Output &result = network.run().at(0);
    // The written-out block uses the same weights, so the two may differ only by rounding, within
    // 1e-4.
    const std::vector<float> expected = residualBlockOf(channels, halves, picture, height, width);
    QCOMPARE(result.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        QVERIFY2(
            std::abs(result.values[i] - expected[i]) < 1e-4f,
            qPrintable(QStringLiteral("value %1: %2 instead of %3").arg(i).arg(result.values[i]).arg(expected[i])));
    }
}

void TestXnnpackNetwork::runsTheColourConvolutionAsWritten_data()
{
    QTest::addColumn<std::vector<int64_t>>("pads");
    QTest::addColumn<bool>("relu");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    // BlazeFace's padding: one row and column above and to the left, two below and to the right.
    const std::vector<int64_t> blazeFace{1, 1, 2, 2};
    QTest::newRow("BlazeFace's padding, one window") << blazeFace << true << 2 << 2;
    QTest::newRow("BlazeFace's padding, 13 x 30") << blazeFace << true << 13 << 30;
    QTest::newRow("BlazeFace's padding, odd sides") << blazeFace << true << 9 << 27;
    // 11 x 40 gives (11 - 5) / 2 + 1 = 4 rows and (40 - 5) / 2 + 1 = 18 columns.
    QTest::newRow("no padding, no ReLU") << std::vector<int64_t>{0, 0, 0, 0} << false << 11 << 40;
    // 7 x 19 with two pixels of padding all round gives 4 x 10 windows.
    QTest::newRow("wide padding") << std::vector<int64_t>{2, 2, 2, 2} << true << 7 << 19;
}

void TestXnnpackNetwork::runsTheColourConvolutionAsWritten()
{
    QFETCH(std::vector<int64_t>, pads);
    QFETCH(bool, relu);
    QFETCH(int, height);
    QFETCH(int, width);
    const std::vector<float> picture = wavy(static_cast<size_t>(height * width * 3), 0.23f);
    XnnpackNetwork network(OnnxModel::fromBytes(colourConvolutionModel(pads, relu)));
    // Only one size is used here, so no earlier run comes first.
    std::copy(picture.begin(), picture.end(), network.input(height, width));

    const std::vector<float> &result = network.run().at(0).values;
    const std::vector<float> expected = colourConvolutionOf(picture, height, width, pads, relu);
    QCOMPARE(result.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        QVERIFY2(std::abs(result[i] - expected[i]) < 1e-4f,
                 qPrintable(QStringLiteral("value %1: %2 instead of %3").arg(i).arg(result[i]).arg(expected[i])));
    }
}

void TestXnnpackNetwork::refusesWhatItCannotRun_data()
{
    // Each row holds the model's bytes, the picture side, and a piece of text the refusal message
    // must contain.
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("reason");
    const std::string small = smallModel();
    QTest::newRow("no bytes") << QByteArray() << 8 << "it has no graph";
    // Half of a valid model ends inside a field, so a length runs past the end of the bytes.
    QTest::newRow("cut short") << QByteArray::fromStdString(small.substr(0, small.size() / 2)) << 8
                               << "runs past the end";
    // Every byte has its continuation bit set, so the first varint never ends within the ten bytes
    // a 64-bit value can take.
    QTest::newRow("not a model") << QByteArray("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 11) << 8
                                 << "longer than ten bytes";
    // The same small model with Softmax in place of the ReLU.
    QTest::newRow("an operation it does not know")
        << QByteArray::fromStdString(smallModel("Softmax")) << 8 << "the operation Softmax";
    // A convolution written straight to "result", with no transpose back, leaves the output in
    // NCHW order.
    const std::string nchwOutput =
        modelOf({node("Transpose", {"picture"}, "nchw", {intsAttribute("perm", {0, 3, 1, 2})}),
                 node("Conv", {"nchw", "weights"}, "result")},
                {floatTensor("weights", {2, 2, 1, 1}, {1.f, 0.f, 0.f, 1.f})});
    QTest::newRow("an output in NCHW order") << QByteArray::fromStdString(nchwOutput) << 8 << "in NCHW order";
    // A 1 x 1 picture is smaller than the 2x2 pooling window.
    QTest::newRow("a picture smaller than a window")
        << QByteArray::fromStdString(small) << 1 << "larger than the picture";
    QTest::newRow("a picture of no pixels") << QByteArray::fromStdString(small) << 0 << "a picture of 0 x 0";
}

void TestXnnpackNetwork::refusesWhatItCannotRun()
{
    QFETCH(QByteArray, model);
    QFETCH(int, side);
    QFETCH(QString, reason);
    // The refusal may come from building the network or from asking for an input of that size.
    // Either way it must be a std::runtime_error whose message contains the reason. Reaching QFAIL
    // means neither step threw.
    try {
        XnnpackNetwork network(OnnxModel::fromBytes(model.toStdString()));
        network.input(side, side);
        QFAIL("the network was built for that picture");
    } catch (const std::runtime_error &refusal) {
        QVERIFY2(QString::fromUtf8(refusal.what()).contains(reason), refusal.what());
    }
}

QTEST_GUILESS_MAIN(TestXnnpackNetwork)
#include "tst_xnnpacknetwork.moc"
