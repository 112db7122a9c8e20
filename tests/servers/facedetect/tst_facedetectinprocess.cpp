/*
 * Drives the face detection service directly through its answer method, without a socket. The
 * detector always boxes the middle quarter of whatever it is shown, so the status and body of each
 * upload can be compared exactly. Each data row pairs a content type and a body with the expected
 * status. It also gives either the whole JSON body for a success or the msg field for a refusal.
 */
#include "DetectionPipeline.h"
#include "FaceDetectService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <memory>

namespace {

// Finds one face, the middle quarter of whatever it is shown.
class MiddleFinder : public FaceDetector {
public:
    std::string name() const override { return "middle"; }
    int inputSide() const override { return 256; }
    std::vector<ScoredBox> detect(const cv::Mat &bgr) const override
    {
        // Only the size of the picture matters. For the 200 by 100 pictures of the data rows this
        // is the box at (50, 25), 100 wide and 50 high, whether the picture came as JPEG or PNG.
        return {{cv::Rect2f(bgr.cols / 4.f, bgr.rows / 4.f, bgr.cols / 2.f, bgr.rows / 2.f), 0.9f}};
    }
};

// Shared by multipart and by the content type built in answersAnUpload_data; the two must match
// for the service to find the parts.
const std::string kBoundary = "in-process";

std::string multipart(const std::string &partName, const std::string &content)
{
    // Builds a body with exactly one part, named partName and holding content unchanged, closed by
    // the final boundary. A name other than faceFile triggers the missing-part refusal.
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + partName +
           "\"; filename=\"image\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" + kBoundary +
           "--\r\n";
}

std::string encoded(const std::string &extension, int width, int height)
{
    std::vector<uchar> bytes;
    // A uniform colour, so the encoded picture carries nothing but its size.
    cv::imencode(extension, cv::Mat(height, width, CV_8UC3, cv::Scalar(90, 120, 150)), bytes);
    return std::string(bytes.begin(), bytes.end());
}

// A PNG signature and header that announce the size, and nothing after them.
std::string pngHeader(uint32_t width, uint32_t height)
{
    // The length is given explicitly because the literal contains zero bytes, which would
    // otherwise end the string early. After the 8-byte signature come the header chunk's length
    // field and its type.
    std::string header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t side : {width, height}) {
        // Writes each side as four bytes, most significant first, as PNG stores them: 10000
        // becomes 0, 0, 0x27, 0x10.
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.push_back(static_cast<char>(side >> shift));
        }
    }
    // Appending only IEND leaves a file whose size can be read but whose pixels cannot, which the
    // not-decodable row needs.
    return header + "IEND";
}

} // namespace

// Lets std::string be a column type of the data table.
Q_DECLARE_METATYPE(std::string)

// An upload handed to the service in process gets the answer that the same upload gets over
// HTTP: faces in pixels of the stored picture, or the documented refusal with its status.
class FaceDetectInProcessTest : public QObject {
    Q_OBJECT

private slots:
    void answersAnUpload_data();
    void answersAnUpload();

private:
    // Declared before m_service, so it is constructed first and already exists when the service is
    // built from it.
    DetectionPipeline m_pipeline{std::make_unique<MiddleFinder>()};
    FaceDetectService m_service{m_pipeline};
};

void FaceDetectInProcessTest::answersAnUpload_data()
{
    QTest::addColumn<std::string>("contentType");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("answer");

    const std::string form = "multipart/form-data; boundary=" + kBoundary;
    // Smaller than the detector's input, so searched once: the middle quarter (50, 25, 100 x 50),
    // widened by the pipeline and clamped to the picture.
    const std::string jpeg = encoded(".jpg", 200, 100);
    QTest::newRow("JPEG") << form << multipart("faceFile", jpeg) << 200
                          << QStringLiteral(R"({"face_records":[{"location_height":81,"location_left":30,)"
                                            R"("location_top":0,"location_width":140}],"ret":0})");
    QTest::newRow("PNG") << form << multipart("faceFile", encoded(".png", 200, 100)) << 200
                         << QStringLiteral(R"({"face_records":[{"location_height":81,"location_left":30,)"
                                           R"("location_top":0,"location_width":140}],"ret":0})");
    QTest::newRow("not multipart") << std::string("image/jpeg") << jpeg << 400
                                   << QStringLiteral("the body must be multipart/form-data with the picture in a "
                                                     "part named faceFile");
    QTest::newRow("no faceFile part") << form << multipart("picture", jpeg) << 400
                                      << QStringLiteral("the upload has no part named faceFile");
    QTest::newRow("empty faceFile") << form << multipart("faceFile", "") << 400
                                    << QStringLiteral("the faceFile part is empty");
    QTest::newRow("GIF") << form << multipart("faceFile", "GIF89a") << 415
                         << QStringLiteral("faceFile is neither a JPEG nor a PNG picture");
    // 10000 x 5001 is 50,010,000 pixels, just over the 50 megapixel limit, and the header alone
    // tells the service so.
    QTest::newRow("over 50 megapixels") << form << multipart("faceFile", pngHeader(10000, 5001)) << 413
                                        << QStringLiteral("the picture has 10000x5001 pixels; at most 50 "
                                                          "megapixels are accepted");
    // Half the JPEG keeps its header, so the size is known, but the data ends early.
    QTest::newRow("truncated") << form << multipart("faceFile", jpeg.substr(0, jpeg.size() / 2)) << 422
                               << QStringLiteral("the picture is truncated");
    QTest::newRow("not decodable") << form << multipart("faceFile", pngHeader(10, 10)) << 422
                                   << QStringLiteral("the picture cannot be decoded");
}

void FaceDetectInProcessTest::answersAnUpload()
{
    QFETCH(std::string, contentType);
    QFETCH(std::string, body);
    QFETCH(int, status);
    QFETCH(QString, answer);

    const InProcessHttpServer::Reply reply = m_service.answer(contentType, body);

    QCOMPARE(reply.status, status);
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
    // A success is compared as text, so key order and spacing must match exactly. A refusal is
    // compared field by field.
    if (status == 200) {
        QCOMPARE(QString::fromStdString(reply.body), answer);
    } else {
        // A refusal repeats its HTTP status as ret.
        QCOMPARE(json.value(QStringLiteral("ret")).toInt(), status);
        QCOMPARE(json.value(QStringLiteral("msg")).toString(), answer);
    }
}

QTEST_GUILESS_MAIN(FaceDetectInProcessTest)
#include "tst_facedetectinprocess.moc"
