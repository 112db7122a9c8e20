/*
 * Parses an ONNX model straight from protobuf bytes without a protobuf library. Bytes reads
 * varints and length-prefixed slices off the front of a buffer. Message walks one message's fields
 * in turn, and small free functions decode tensors, attributes, nodes and value infos by switching
 * on field numbers and skipping every other field. OnnxReader starts at the model's graph field
 * and fills OnnxModel's private lists and constants. The string_views point into the caller's byte
 * string, so that string must outlive the parse; what is kept is copied into strings and vectors.
 */
#include "OnnxModel.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace {

// Field numbers of onnx.proto.
constexpr uint32_t kModelGraph = 7;
constexpr uint32_t kGraphNode = 1;
constexpr uint32_t kGraphInitializer = 5;
constexpr uint32_t kGraphInput = 11;
constexpr uint32_t kGraphOutput = 12;
constexpr uint32_t kValueInfoName = 1;
constexpr uint32_t kNodeInput = 1;
constexpr uint32_t kNodeOutput = 2;
constexpr uint32_t kNodeOpType = 4;
constexpr uint32_t kNodeAttribute = 5;
constexpr uint32_t kAttributeName = 1;
constexpr uint32_t kAttributeInt = 3;
constexpr uint32_t kAttributeString = 4;
constexpr uint32_t kAttributeTensor = 5;
constexpr uint32_t kAttributeInts = 8;
constexpr uint32_t kTensorDims = 1;
constexpr uint32_t kTensorDataType = 2;
constexpr uint32_t kTensorFloatData = 4;
constexpr uint32_t kTensorInt64Data = 7;
constexpr uint32_t kTensorName = 8;
constexpr uint32_t kTensorRawData = 9;

// TensorProto's data_type codes for float and int64; raw_data of any other type is left out of the
// tensor.
constexpr int64_t kFloatType = 1;
constexpr int64_t kInt64Type = 7;

// The low three bits of every field key; the group types 3 and 4 are not listed, so skip() refuses
// them.
enum WireType : uint32_t { Varint = 0, Fixed64 = 1, Delimited = 2, Fixed32 = 5 };

[[noreturn]] void malformed(const std::string &what)
{
    throw std::runtime_error("not a well-formed ONNX model: " + what);
}

// Bytes read from the front, never past their end.
class Bytes {
public:
    explicit Bytes(std::string_view bytes)
        : m_rest(bytes)
    {
    }

    bool empty() const { return m_rest.empty(); }

    // Base-128, lowest seven bits first, with a set top bit meaning another byte follows: 0xAC
    // 0x02 gives 0x2C | 0x02 << 7 = 300.
    uint64_t varint()
    {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            // take(1) throws when the bytes end in the middle of a number.
            const auto byte = static_cast<uint8_t>(take(1).front());
            value |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        // Ten bytes already carry 70 bits, more than any 64-bit value needs, so a tenth byte that
        // still asks for more is refused.
        malformed("a number is longer than ten bytes");
    }

    std::string_view take(uint64_t count)
    {
        // The check comes before substr, which would otherwise quietly return a shorter slice.
        if (count > m_rest.size()) {
            malformed("a field runs past the end");
        }
        const std::string_view bytes = m_rest.substr(0, count);
        m_rest.remove_prefix(count);
        return bytes;
    }

    std::string_view delimited() { return take(varint()); }

private:
    std::string_view m_rest;
};

// One protobuf message: a sequence of tagged fields, each read or skipped in turn.
class Message {
public:
    explicit Message(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    // Reads only the key; the caller must then read or skip its value before calling next again,
    // or the next key is taken from inside a value. The key is field << 3 | wire type: 0x3A gives
    // field 7, wire type 2, a ModelProto's graph.
    bool next()
    {
        if (m_bytes.empty()) {
            return false;
        }
        const uint64_t key = m_bytes.varint();
        m_field = static_cast<uint32_t>(key >> 3);
        m_wireType = static_cast<uint32_t>(key & 7);
        return true;
    }

    uint32_t field() const { return m_field; }

    int64_t integer()
    {
        expect(Varint);
        // The cast keeps int64 meaning: a negative number, sent as a ten-byte two's complement
        // varint, comes back negative.
        return static_cast<int64_t>(m_bytes.varint());
    }

    std::string_view delimited()
    {
        expect(Delimited);
        return m_bytes.delimited();
    }

    std::string text() { return std::string(delimited()); }

    // A repeated integer field, packed or one value a field.
    void appendIntegers(std::vector<int64_t> &values)
    {
        // Packed, the field is one delimited run of varints: bytes 03 01 02 03 give length 3 and
        // append 1, 2 and 3.
        if (m_wireType != Delimited) {
            values.push_back(integer());
            return;
        }
        Bytes packed(m_bytes.delimited());
        while (!packed.empty()) {
            values.push_back(static_cast<int64_t>(packed.varint()));
        }
    }

    // A repeated float field, packed or one value a field.
    void appendFloats(std::vector<float> &values)
    {
        // A Fixed32 field holds one float; any wire type other than this and Delimited is refused
        // by delimited()'s check.
        if (m_wireType == Fixed32) {
            appendLittleEndian(m_bytes.take(sizeof(float)), values);
            return;
        }
        appendLittleEndian(delimited(), values);
    }

    void skip()
    {
        // Moves past a value of any listed wire type, so unknown fields are passed over without
        // being understood.
        switch (m_wireType) {
        case Varint:
            m_bytes.varint();
            return;
        case Fixed64:
            m_bytes.take(8);
            return;
        case Delimited:
            m_bytes.delimited();
            return;
        case Fixed32:
            m_bytes.take(4);
            return;
        default:
            malformed("unknown wire type " + std::to_string(m_wireType) + " in field " + std::to_string(m_field));
        }
    }

    template <typename Value> static void appendLittleEndian(std::string_view bytes, std::vector<Value> &values)
    {
        // Bytes that cannot be split into whole values, such as 10 bytes of floats, are refused
        // before anything is appended.
        if (bytes.size() % sizeof(Value) != 0) {
            malformed("a tensor's data is not a whole number of values");
        }
        if (bytes.empty()) {
            return;
        }
        // New values go after those already there, which is how raw_data joins values given in
        // float_data or int64_data.
        const size_t first = values.size();
        values.resize(first + bytes.size() / sizeof(Value));
        std::memcpy(values.data() + first, bytes.data(), bytes.size());
    }

private:
    void expect(uint32_t wireType) const
    {
        if (m_wireType != wireType) {
            malformed("field " + std::to_string(m_field) + " has wire type " + std::to_string(m_wireType));
        }
    }

    Bytes m_bytes;
    uint32_t m_field = 0;
    uint32_t m_wireType = 0;
};

struct NamedTensor {
    std::string name;
    OnnxModel::Tensor tensor;
};

NamedTensor tensorOf(std::string_view bytes)
{
    NamedTensor named;
    // Starts at 0, which matches neither type code, so raw data of a tensor that names no type is
    // dropped.
    int64_t dataType = 0;
    // Kept until the end because data_type may come after raw_data in the stream; a second
    // raw_data replaces the first.
    std::string_view raw;
    Message message(bytes);
    while (message.next()) {
        switch (message.field()) {
        case kTensorDims:
            message.appendIntegers(named.tensor.dims);
            break;
        case kTensorDataType:
            dataType = message.integer();
            break;
        case kTensorFloatData:
            message.appendFloats(named.tensor.floats);
            break;
        case kTensorInt64Data:
            message.appendIntegers(named.tensor.integers);
            break;
        case kTensorName:
            named.name = message.text();
            break;
        case kTensorRawData:
            raw = message.delimited();
            break;
        default:
            message.skip();
        }
    }
    if (dataType == kFloatType) {
        Message::appendLittleEndian(raw, named.tensor.floats);
    } else if (dataType == kInt64Type) {
        Message::appendLittleEndian(raw, named.tensor.integers);
    }
    return named;
}

// Each kind of value lands in its own member of Attribute, so a reader asks for the kind it
// expects and finds the others at their defaults.
std::pair<std::string, OnnxModel::Attribute> attributeOf(std::string_view bytes)
{
    std::pair<std::string, OnnxModel::Attribute> named;
    Message message(bytes);
    while (message.next()) {
        switch (message.field()) {
        case kAttributeName:
            named.first = message.text();
            break;
        case kAttributeInt:
            named.second.integer = message.integer();
            break;
        case kAttributeString:
            named.second.text = message.text();
            break;
        case kAttributeInts:
            message.appendIntegers(named.second.integers);
            break;
        case kAttributeTensor:
            // The tensor's own name is dropped; the attribute's name is what identifies it.
            named.second.tensor = tensorOf(message.delimited()).tensor;
            break;
        default:
            message.skip();
        }
    }
    return named;
}

OnnxModel::Node nodeOf(std::string_view bytes)
{
    OnnxModel::Node node;
    Message message(bytes);
    while (message.next()) {
        switch (message.field()) {
        case kNodeInput:
            node.inputs.push_back(message.text());
            break;
        case kNodeOutput:
            node.outputs.push_back(message.text());
            break;
        case kNodeOpType:
            node.opType = message.text();
            break;
        case kNodeAttribute:
            // map::insert keeps the first attribute of a name when a node repeats it.
            node.attributes.insert(attributeOf(message.delimited()));
            break;
        default:
            message.skip();
        }
    }
    return node;
}

// Returns the first name field without reading further; a ValueInfoProto without one gives an
// empty name.
std::string valueInfoName(std::string_view bytes)
{
    Message message(bytes);
    while (message.next()) {
        if (message.field() == kValueInfoName) {
            return message.text();
        }
        message.skip();
    }
    return std::string();
}

} // namespace

// Fills a model from the wire format; a friend of OnnxModel.
class OnnxReader {
public:
    // Each graph field is read into the same model, so a second one appends to the first one's
    // lists; a model without any is refused.
    static OnnxModel read(const std::string &bytes)
    {
        OnnxModel model;
        bool hasGraph = false;
        Message message(bytes);
        while (message.next()) {
            if (message.field() == kModelGraph) {
                readGraph(message.delimited(), model);
                hasGraph = true;
            } else {
                message.skip();
            }
        }
        if (!hasGraph) {
            malformed("it has no graph");
        }
        return model;
    }

private:
    static void readGraph(std::string_view bytes, OnnxModel &model)
    {
        Message message(bytes);
        while (message.next()) {
            switch (message.field()) {
            case kGraphNode:
                model.m_nodes.push_back(nodeOf(message.delimited()));
                break;
            case kGraphInitializer: {
                NamedTensor named = tensorOf(message.delimited());
                // A later initializer of the same name replaces an earlier one.
                model.m_constants[named.name] = std::move(named.tensor);
                break;
            }
            case kGraphInput:
                model.m_inputs.push_back(valueInfoName(message.delimited()));
                break;
            case kGraphOutput:
                model.m_outputs.push_back(valueInfoName(message.delimited()));
                break;
            default:
                message.skip();
            }
        }
    }
};

// The attribute is found by name alone: a missing one gives the fallback, a present one its
// integers list, empty when it was stored as another kind.
std::vector<int64_t> OnnxModel::Node::integers(const std::string &name, const std::vector<int64_t> &fallback) const
{
    const auto found = attributes.find(name);
    return found == attributes.end() ? fallback : found->second.integers;
}

int64_t OnnxModel::Node::integer(const std::string &name, int64_t fallback) const
{
    const auto found = attributes.find(name);
    return found == attributes.end() ? fallback : found->second.integer;
}

std::string OnnxModel::Node::text(const std::string &name) const
{
    const auto found = attributes.find(name);
    return found == attributes.end() ? std::string() : found->second.text;
}

// The whole file is read into memory before parsing; a file that cannot be opened leaves the
// stream failed, which the check turns into an error.
OnnxModel OnnxModel::fromFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    return fromBytes(bytes.str());
}

OnnxModel OnnxModel::fromBytes(const std::string &bytes)
{
    return OnnxReader::read(bytes);
}

const std::vector<OnnxModel::Node> &OnnxModel::nodes() const
{
    return m_nodes;
}

const std::vector<std::string> &OnnxModel::inputs() const
{
    return m_inputs;
}

const std::vector<std::string> &OnnxModel::outputs() const
{
    return m_outputs;
}

const OnnxModel::Tensor *OnnxModel::constant(const std::string &name) const
{
    const auto found = m_constants.find(name);
    // The pointer stays valid as long as the model, since std::map does not move its elements.
    return found == m_constants.end() ? nullptr : &found->second;
}
