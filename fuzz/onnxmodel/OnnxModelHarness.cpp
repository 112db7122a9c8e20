#include "OnnxModelHarness.h"

#include "OnnxModel.h"
#include "XnnpackNetwork.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

// Small enough that every network the fuzzer makes runs quickly, odd and even.
constexpr int kSides[] = {4, 9};

QString checkOutputs(const std::vector<XnnpackNetwork::Output> &outputs)
{
    for (const XnnpackNetwork::Output &output : outputs) {
        if (output.shape.size() != 3 || output.values.size() != output.shape[0] * output.shape[1] * output.shape[2]) {
            return QStringLiteral("an output of %1 values does not match its shape").arg(output.values.size());
        }
    }
    return {};
}

} // namespace

QString OnnxModelHarness::run(const QByteArray &input)
{
    try {
        XnnpackNetwork network(OnnxModel::fromBytes(input.toStdString()));
        for (int side : kSides) {
            float *pixels = network.input(side, side);
            std::fill_n(pixels, static_cast<size_t>(side * side) * network.channels(), 0.5f);
            const QString wrong = checkOutputs(network.run());
            if (!wrong.isEmpty()) {
                return wrong;
            }
        }
    } catch (const std::runtime_error &) {
        // Refused with a reason: what the service logs before it falls back on a cascade.
    } catch (const std::exception &failure) {
        return QStringLiteral("threw %1").arg(QString::fromUtf8(failure.what()));
    }
    return {};
}
