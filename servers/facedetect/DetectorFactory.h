#pragma once

#include "DetectionPipeline.h"

#include <memory>
#include <string>
#include <vector>

// Builds detection pipelines from what this machine can load: BlazeFace from the ONNX files
// that tools/install-models puts under the models folder, and OpenCV's cascades from
// opencv-data.
class DetectorFactory {
public:
    explicit DetectorFactory(std::string modelsDir);

    // The most accurate detector available; the cascade when the model files are missing or
    // damaged. Null only when opencv-data is missing too.
    std::unique_ptr<DetectionPipeline> best() const;

    // One pipeline by name (see kinds()); null when its files are missing.
    std::unique_ptr<DetectionPipeline> create(const std::string &kind) const;

    static std::vector<std::string> kinds();

private:
    std::unique_ptr<FaceDetector> blazeFace(const std::string &fileName, int inputSide, float minScore) const;
    std::string findModel(const std::string &fileName) const;

    std::string m_modelsDir;
};
