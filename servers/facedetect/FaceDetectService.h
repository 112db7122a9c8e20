#pragma once

#include "DetectionPipeline.h"
#include "InProcessHttpServer.h"
#include "PictureHeader.h"

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <string>

// The HTTP face of the detector: POST /api/face/Detect takes a multipart/form-data body whose
// part "faceFile" holds a JPEG or PNG picture, and answers with JSON
// {"ret": 0, "face_records": [{"location_left", "location_top", "location_width",
// "location_height"}, ...]} in pixels of the picture as stored. Every refusal is JSON as well,
// {"ret": <HTTP status>, "msg": "<what was wrong>"}, with that HTTP status.
class FaceDetectService {
public:
    static constexpr size_t kMaxBodyBytes = 40u * 1024u * 1024u;
    static constexpr long long kMaxPixels = 50'000'000;

    explicit FaceDetectService(const DetectionPipeline &pipeline);

    // Serves until stop(); false when the address cannot be bound.
    bool listen(const std::string &address, int port);
    // Safe from any thread; listen() returns once the requests under way are answered.
    void stop();

    // One upload answered in process, without a socket, exactly as if it had been POSTed to
    // /api/face/Detect with that Content-Type (a header value, without line breaks).
    InProcessHttpServer::Reply answer(const std::string &contentType, const std::string &body);

    // The faces in an upload whose header reads, searched as a request is: a JPEG at the reduced
    // scale that the pipeline needs, its top searched while the rest is decoded; false when the
    // picture does not decode.
    static bool search(const std::string &bytes, const PictureHeader &header, const DetectionPipeline &pipeline,
                       std::vector<cv::Rect> &faces);

private:
    void detect(const httplib::Request &request, httplib::Response &response) const;
    // Sets the header of an upload that can be searched, or the refusal in `response` and false.
    bool checkUpload(const httplib::Request &request, PictureHeader &header, httplib::Response &response) const;
    // The upload's pixels, at the reduced scale that the pipeline's search needs when the format
    // allows it; empty when they cannot be decoded.
    static cv::Mat decodeForSearch(const std::string &bytes, const PictureHeader &header,
                                   const DetectionPipeline &pipeline);
    void answerFaces(const std::vector<cv::Rect> &faces, httplib::Response &response) const;
    void refuse(int status, const std::string &message, httplib::Response &response) const;
    void explainError(const httplib::Request &request, httplib::Response &response) const;

    const DetectionPipeline &m_pipeline;
    InProcessHttpServer m_server;
};
