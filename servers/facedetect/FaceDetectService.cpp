/*
 * Serves face detection over HTTP: each upload is checked, decoded, searched by the shared
 * pipeline and answered in JSON. The constructor sets up the httplib server (worker pool, body
 * limit, socket options), routes POSTs to detect(), and routes HTTP-level errors and handler
 * exceptions to JSON refusals. detect() runs checkUpload(), then search(), then answerFaces(), and
 * refuse() writes each failure. search() decodes a JPEG band by band through JpegBands when it
 * can, and otherwise falls back to imdecode at the same reduction. The pipeline is held by
 * reference and used by every worker thread, so it must outlive the service.
 */
#include "FaceDetectService.h"

#include "JpegBands.h"

#include "FaceDetectLog.h"
#include "PictureHeader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <opencv2/imgcodecs.hpp>

#include <sys/socket.h>

#include <chrono>
#include <exception>

namespace {

// The one route, served both over sockets and through answer().
const char kDetectPath[] = "/api/face/Detect";
// Refusal messages spell this name out literally, so they must change along with it.
const char kPartName[] = "faceFile";

// Each worker may hold a 40 MB upload and a decoded 50-megapixel picture (150 MB) at once;
// further requests wait in the queue.
constexpr size_t kWorkers = 4;

// Texts for statuses that httplib sets itself; for 413, 40 MiB / (1024 * 1024) gives "larger than
// 40 MB".
std::string describeStatus(int status)
{
    switch (status) {
    case 400:
        return "the request is not a well-formed multipart/form-data upload";
    case 404:
        return std::string("nothing is served here; POST a picture to ") + kDetectPath;
    case 405:
        return std::string("only POST is served at ") + kDetectPath;
    case 413:
        return "the request body is larger than " + std::to_string(FaceDetectService::kMaxBodyBytes / (1024 * 1024)) +
               " MB";
    default:
        return "the request failed with HTTP status " + std::to_string(status);
    }
}

// Rethrowing is the only way to reach what(); non-standard exceptions get a generic text.
std::string describeException(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &exception) {
        return exception.what();
    } catch (...) {
        return "unknown failure";
    }
}

// Coordinates are in pixels of the picture as stored.
QJsonObject faceRecord(const cv::Rect &face)
{
    QJsonObject record;
    record.insert(QStringLiteral("location_left"), face.x);
    record.insert(QStringLiteral("location_top"), face.y);
    record.insert(QStringLiteral("location_width"), face.width);
    record.insert(QStringLiteral("location_height"), face.height);
    return record;
}

std::string compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

FaceDetectService::FaceDetectService(const DetectionPipeline &pipeline)
    : m_pipeline(pipeline)
{
    // httplib calls this to create its request queue; each request is handled on one of kWorkers
    // threads.
    m_server.new_task_queue = [] {
        return new httplib::ThreadPool(kWorkers);
    };
    // httplib refuses larger bodies with 413 before any handler runs; explainError() then supplies
    // the JSON.
    m_server.set_payload_max_length(kMaxBodyBytes);
    // httplib writes an answer's headers and body apart: with Nagle's algorithm the body then
    // waits for the client to acknowledge the headers, up to its 40 ms delayed acknowledgement.
    m_server.set_tcp_nodelay(true);
    // httplib's default, SO_REUSEPORT alone, would let a second service share the port and
    // cannot bind while earlier connections linger in TIME_WAIT; SO_REUSEADDR does neither.
    m_server.set_socket_options([](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Only POST is routed, so other methods on this path reach explainError() with httplib's
    // status.
    m_server.Post(kDetectPath,
                  [this](const httplib::Request &request, httplib::Response &response) { detect(request, response); });
    m_server.set_error_handler(
        [this](const httplib::Request &request, httplib::Response &response) { explainError(request, response); });
    m_server.set_exception_handler(
        [this](const httplib::Request &, httplib::Response &response, std::exception_ptr failure) {
            // Any exception from a handler becomes a 500 whose message carries its what().
            const std::string reason = describeException(failure);
            qCCritical(lcFaceDetect).noquote() << "detection failed:" << QString::fromStdString(reason);
            refuse(500, "detection failed: " + reason, response);
        });
}

bool FaceDetectService::listen(const std::string &address, int port)
{
    // Binding apart from listening lets a failure be logged and reported before the call blocks.
    if (!m_server.bind_to_port(address, port)) {
        qCCritical(lcFaceDetect).noquote()
            << "cannot listen on" << QStringLiteral("%1:%2").arg(QString::fromStdString(address)).arg(port);
        return false;
    }
    qCInfo(lcFaceDetect).noquote() << "listening on"
                                   << QStringLiteral("http://%1:%2%3")
                                          .arg(QString::fromStdString(address))
                                          .arg(port)
                                          .arg(QString::fromLatin1(kDetectPath));
    // Blocks while serving and returns after stop().
    return m_server.listen_after_bind();
}

void FaceDetectService::stop()
{
    m_server.stop();
}

InProcessHttpServer::Reply FaceDetectService::answer(const std::string &contentType, const std::string &body)
{
    // Goes through the same routing and handlers as a socket request, so refusals look the same.
    return m_server.post(kDetectPath, contentType, body);
}

void FaceDetectService::detect(const httplib::Request &request, httplib::Response &response) const
{
    // The logged time covers the checks, the decoding and the search.
    const auto started = std::chrono::steady_clock::now();
    PictureHeader header;
    if (!checkUpload(request, header, response)) {
        return;
    }
    std::vector<cv::Rect> faces;
    // checkUpload() has already ensured that the part exists and is not empty.
    if (!search(request.get_file_value(kPartName).content, header, m_pipeline, faces)) {
        refuse(422, "the picture cannot be decoded", response);
        return;
    }
    // The logged size is the stored one, not the reduced size that was searched.
    const cv::Size stored = header.size();
    answerFaces(faces, response);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    qCInfo(lcFaceDetect).noquote() << QStringLiteral("%1x%2 picture, %3 faces, %4 ms")
                                          .arg(stored.width)
                                          .arg(stored.height)
                                          .arg(faces.size())
                                          .arg(elapsed.count());
}

bool FaceDetectService::checkUpload(const httplib::Request &request, PictureHeader &header,
                                    httplib::Response &response) const
{
    // The checks run from cheapest to dearest, and the pixel count is read from the header, so
    // nothing oversized is ever decoded.
    if (!request.is_multipart_form_data()) {
        refuse(400, "the body must be multipart/form-data with the picture in a part named faceFile", response);
        return false;
    }
    if (!request.has_file(kPartName)) {
        refuse(400, "the upload has no part named faceFile", response);
        return false;
    }
    const std::string &bytes = request.get_file_value(kPartName).content;
    if (bytes.empty()) {
        refuse(400, "the faceFile part is empty", response);
        return false;
    }
    header = PictureHeader::read(bytes);
    if (header.format() == PictureHeader::Format::Unknown) {
        refuse(415, "faceFile is neither a JPEG nor a PNG picture", response);
        return false;
    }
    if (header.size().empty()) {
        refuse(422, "the picture's header is damaged", response);
        return false;
    }
    // Multiplied in long long because the width times the height can pass INT_MAX, for example
    // 50000 x 50000 = 2.5e9.
    const long long pixels = static_cast<long long>(header.size().width) * header.size().height;
    // For example, 8000 x 7000 = 56e6 pixels exceeds 50e6 and is refused with 413 and "at most 50
    // megapixels".
    if (pixels > kMaxPixels) {
        refuse(413,
               "the picture has " + std::to_string(header.size().width) + "x" + std::to_string(header.size().height) +
                   " pixels; at most " + std::to_string(kMaxPixels / 1'000'000) + " megapixels are accepted",
               response);
        return false;
    }
    // Checked only once the format and size are known to be acceptable.
    if (!header.complete()) {
        refuse(422, "the picture is truncated", response);
        return false;
    }
    return true;
}

bool FaceDetectService::search(const std::string &bytes, const PictureHeader &header, const DetectionPipeline &pipeline,
                               std::vector<cv::Rect> &faces)
{
    // A JPEG's tiles are searched while its lower rows are still being decoded.
    if (header.format() == PictureHeader::Format::Jpeg) {
        // JpegBands gives an empty size for a header it cannot read or for component counts other
        // than 1 or 3, and the code then falls through to imdecode.
        JpegBands bands(bytes, pipeline.decodingReduction(header.size()));
        if (!bands.size().empty()) {
            // The pipeline receives both the reduced and the stored size, and the lambda lets
            // JpegBands report the rows decoded so far.
            return pipeline.runWhileDecoding(
                bands.size(), header.size(),
                [&bands](cv::Mat &decoded, const std::function<void(int)> &rowsDone) {
                    return bands.decode(decoded, rowsDone);
                },
                faces);
        }
    }
    // Reached for PNGs and for JPEGs that JpegBands declined.
    const cv::Mat picture = decodeForSearch(bytes, header, pipeline);
    if (picture.empty()) {
        return false;
    }
    faces = pipeline.run(picture, header.size());
    return true;
}

cv::Mat FaceDetectService::decodeForSearch(const std::string &bytes, const PictureHeader &header,
                                           const DetectionPipeline &pipeline)
{
    // Pixels as stored: the boxes must fit the picture that was sent, whatever its EXIF tag.
    // A JPEG is decoded straight to the scale that the search uses (libjpeg's DCT scaling).
    const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8U, const_cast<char *>(bytes.data()));
    const bool jpeg = header.format() == PictureHeader::Format::Jpeg;
    // Only a JPEG can be decoded straight to a reduced scale; a PNG is always decoded at full
    // size.
    const int reduction = jpeg ? pipeline.decodingReduction(header.size()) : 1;
    return cv::imdecode(encoded, JpegBands::imdecodeFlag(reduction) | cv::IMREAD_IGNORE_ORIENTATION);
}

void FaceDetectService::answerFaces(const std::vector<cv::Rect> &faces, httplib::Response &response) const
{
    QJsonArray records;
    for (const cv::Rect &face : faces) {
        records.append(faceRecord(face));
    }
    QJsonObject reply;
    // A ret of 0 marks success; refusals put their HTTP status here.
    reply.insert(QStringLiteral("ret"), 0);
    reply.insert(QStringLiteral("face_records"), records);
    response.status = 200;
    response.set_content(compactJson(reply), "application/json");
}

void FaceDetectService::refuse(int status, const std::string &message, httplib::Response &response) const
{
    QJsonObject reply;
    reply.insert(QStringLiteral("ret"), status);
    reply.insert(QStringLiteral("msg"), QString::fromStdString(message));
    response.status = status;
    response.set_content(compactJson(reply), "application/json");
    qCWarning(lcFaceDetect).noquote() << "refused with" << status << "-" << QString::fromStdString(message);
}

void FaceDetectService::explainError(const httplib::Request &, httplib::Response &response) const
{
    // Refusals of the handler already carry their JSON; this fills in the HTTP layer's own.
    if (response.body.empty()) {
        // Fills in the body only for errors that httplib raised itself, reusing the status it
        // already set.
        refuse(response.status, describeStatus(response.status), response);
    }
}
