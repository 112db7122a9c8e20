#pragma once

#include "DetectionPipeline.h"
#include "FaceDetectService.h"

#include <QByteArray>
#include <QString>

// Hands the input to ombrel-facedetect as one upload, without a socket: its first line is the
// Content-Type, the rest the body, which goes through the HTTP parsing, the lookup of the
// faceFile part, the picture header check and decoding at the scale of the search, and then the
// pipeline's reduction, tiles and mapping back with a stand-in detector that answers at once.
// Whatever arrives, the answer is JSON with a status that the service documents for uploads
// (never 500), "ret" 0 with faces or the status with a refusal, and every face a box of whole, non-negative pixels that
// no picture the service accepts is too small for.
class FaceDetectHarness {
public:
    FaceDetectHarness();

    // Empty when all went well, otherwise what did not.
    QString run(const QByteArray &input);

private:
    DetectionPipeline m_pipeline;
    FaceDetectService m_service;
};
