#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The parts of an ONNX file that a small feed-forward network needs: its nodes in order, their
// attributes, and the constant tensors, read straight from the protobuf wire format.
class OnnxModel {
public:
    struct Tensor {
        std::vector<int64_t> dims;
        // Float tensors fill `floats`, integer tensors `integers`.
        std::vector<float> floats;
        std::vector<int64_t> integers;
    };

    struct Attribute {
        int64_t integer = 0;
        std::string text;
        std::vector<int64_t> integers;
        Tensor tensor;
    };

    struct Node {
        std::string opType;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        std::map<std::string, Attribute> attributes;

        // The attribute's integers, or `fallback` when the node does not have it.
        std::vector<int64_t> integers(const std::string &name, const std::vector<int64_t> &fallback = {}) const;
        int64_t integer(const std::string &name, int64_t fallback) const;
        std::string text(const std::string &name) const;
    };

    // Throws std::runtime_error when the file cannot be read or is not a well-formed model.
    static OnnxModel fromFile(const std::string &path);
    static OnnxModel fromBytes(const std::string &bytes);

    const std::vector<Node> &nodes() const;
    const std::vector<std::string> &inputs() const;
    const std::vector<std::string> &outputs() const;
    // Null when `name` is not a constant of the model.
    const Tensor *constant(const std::string &name) const;

private:
    std::vector<Node> m_nodes;
    std::vector<std::string> m_inputs;
    std::vector<std::string> m_outputs;
    std::map<std::string, Tensor> m_constants;

    friend class OnnxReader;
};
