#pragma once

#include <QByteArray>
#include <QString>

// Reads the input as an ONNX file, as the face-detection service reads its networks, builds
// the network and runs it on two small pictures. A file that cannot be run must be refused
// with a std::runtime_error; one that runs must give outputs of the sizes it announces.
class OnnxModelHarness {
public:
    // Empty when all went well, otherwise what did not.
    QString run(const QByteArray &input);
};
