// Costs of face masking on a 12-megapixel photo: each step of the back end (decoding the
// photo upright and without metadata, the JPEG upload encoding, painting the boxes, the
// WebP file) and a whole masking through FaceMasker against an instant local service, next
// to the bare codecs on the same picture, which show what masking adds to them.
#include "FaceDetectClient.h"
#include "FaceMasker.h"
#include "InstantFaceService.h"
#include "MaskedPicture.h"
#include "PictureSource.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>
#include <log4cxx/level.h>
#include <log4cxx/logger.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

const QSize photoSize(4000, 3000);

// Six faces of a group photo.
const QByteArray facesReply =
    R"({"ret":0,"face_records":[)"
    R"({"location_left":420,"location_top":610,"location_width":310,"location_height":390},)"
    R"({"location_left":1010,"location_top":560,"location_width":330,"location_height":410},)"
    R"({"location_left":1620,"location_top":640,"location_width":300,"location_height":380},)"
    R"({"location_left":2240,"location_top":590,"location_width":320,"location_height":400},)"
    R"({"location_left":2860,"location_top":620,"location_width":310,"location_height":390},)"
    R"({"location_left":3440,"location_top":600,"location_width":290,"location_height":370}]})";

// Smooth light, a few shapes and sensor-like noise, so the codecs work as hard as on a
// real photo.
QImage makePhoto()
{
    QImage photo(photoSize, QImage::Format_RGB32);
    QRandomGenerator noise(20190729);
    for (int y = 0; y < photo.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const double shade = 0.5 + 0.25 * std::sin(x / 310.0) * std::cos(y / 270.0);
            const int grain = int(noise.bounded(17)) - 8;
            line[x] = qRgb(qBound(0, int(200 * shade) + grain, 255), qBound(0, int(150 * shade + y / 40) + grain, 255),
                           qBound(0, int(110 * shade + x / 50) + grain, 255));
        }
    }
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv(int(noise.bounded(360)), 120, 60 + int(noise.bounded(160))));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(noise.bounded(4000), noise.bounded(3000)), 60 + noise.bounded(400),
                            60 + noise.bounded(300));
    }
    return photo;
}

QString photoDirectory()
{
    static const QTemporaryDir directory;
    return directory.path();
}

// The photo as a camera's JPEG file, made once.
QString photoPath()
{
    static const QString path = [] {
        const QString file = QDir(photoDirectory()).filePath(QStringLiteral("photo.jpg"));
        makePhoto().save(file, "JPEG", 92);
        return file;
    }();
    return path;
}

QByteArray encode(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// A photograph that Debian ships (opencv-doc), enlarged to the photo's size: smooth light and
// real edges, where the synthetic photo has grain.
QImage enlargedPhotograph()
{
    return QImage(QStringLiteral("/usr/share/doc/opencv-doc/examples/data/leuvenA.jpg"))
        .scaled(photoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// Argument 0: the synthetic photo; 1: the enlarged photograph.
QImage pictureOf(const benchmark::State &state)
{
    return state.range(0) == 0 ? QImage(photoPath()).convertToFormat(QImage::Format_RGB32) : enlargedPhotograph();
}

cv::Mat greyOf(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const cv::Mat bgra(rgb.height(), rgb.width(), CV_8UC4, const_cast<uchar *>(rgb.constBits()), rgb.bytesPerLine());
    cv::Mat grey;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    grey.convertTo(grey, CV_32F);
    return grey;
}

cv::Mat bgrOf(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const cv::Mat bgra(rgb.height(), rgb.width(), CV_8UC4, const_cast<uchar *>(rgb.constBits()), rgb.bytesPerLine());
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

// Mean structural similarity of the grey levels, with the usual 11-pixel Gaussian window.
double ssim(const QImage &a, const QImage &b)
{
    const cv::Mat x = greyOf(a);
    const cv::Mat y = greyOf(b);
    const double c1 = 6.5025;
    const double c2 = 58.5225;
    const auto blur = [](const cv::Mat &m) {
        cv::Mat blurred;
        cv::GaussianBlur(m, blurred, cv::Size(11, 11), 1.5);
        return blurred;
    };
    const cv::Mat mx = blur(x);
    const cv::Mat my = blur(y);
    const cv::Mat sxx = blur(x.mul(x)) - mx.mul(mx);
    const cv::Mat syy = blur(y.mul(y)) - my.mul(my);
    const cv::Mat sxy = blur(x.mul(y)) - mx.mul(my);
    cv::Mat similarity;
    cv::divide((2 * mx.mul(my) + c1).mul(2 * sxy + c2), (mx.mul(mx) + my.mul(my) + c1).mul(sxx + syy + c2), similarity);
    return cv::mean(similarity)[0];
}

// Size and quality counters of an encoding, against the picture it was made from.
void reportEncoding(benchmark::State &state, const QImage &original, const QByteArray &encoded)
{
    const QImage decoded = QImage::fromData(encoded);
    state.counters["bytes"] = double(encoded.size());
    state.counters["psnr_dB"] = cv::PSNR(bgrOf(original), bgrOf(decoded));
    state.counters["ssim"] = ssim(original, decoded);
}

QList<QRect> replyFaces()
{
    return FaceDetectClient::parseFaceRecords(QJsonDocument::fromJson(facesReply).object());
}

void BM_DecodeBare(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(QImageReader(photoPath()).read());
    }
}
BENCHMARK(BM_DecodeBare)->Unit(benchmark::kMillisecond);

void BM_DecodeForMasking(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(PictureSource::load(photoPath()));
    }
}
BENCHMARK(BM_DecodeForMasking)->Unit(benchmark::kMillisecond);

void BM_JpegEncodeBare(benchmark::State &state)
{
    const QImage picture(photoPath());
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode(picture, "JPEG"));
    }
    state.counters["bytes"] = double(encode(picture, "JPEG").size());
}
BENCHMARK(BM_JpegEncodeBare)->Unit(benchmark::kMillisecond);

// Qt's WebP plugin at its defaults (quality 75, method 4), as the masker wrote before.
void BM_WebPEncodeBare(benchmark::State &state)
{
    const QImage picture = pictureOf(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode(picture, "WEBP"));
    }
    reportEncoding(state, picture, encode(picture, "WEBP"));
}
BENCHMARK(BM_WebPEncodeBare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The masker's own encoding through libwebp.
void BM_WebPEncodeMasker(benchmark::State &state)
{
    const QImage picture = pictureOf(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MaskedPicture::webp(picture));
    }
    reportEncoding(state, picture, MaskedPicture::webp(picture));
}
BENCHMARK(BM_WebPEncodeMasker)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PaintFaces(benchmark::State &state)
{
    const QImage picture = PictureSource::load(photoPath());
    const QList<QRect> faces = replyFaces();
    for (auto _ : state) {
        state.PauseTiming();
        QImage canvas = picture.copy();
        state.ResumeTiming();
        MaskedPicture::paint(canvas, faces);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_PaintFaces)->Unit(benchmark::kMillisecond);

// The floor: decoding the photo and the WebP encoding that masking cannot avoid.
void BM_BareCodecs(benchmark::State &state)
{
    for (auto _ : state) {
        const QImage picture = QImageReader(photoPath()).read();
        benchmark::DoNotOptimize(MaskedPicture::webp(picture));
    }
}
BENCHMARK(BM_BareCodecs)->Unit(benchmark::kMillisecond);

// The upload: the camera's JPEG without its metadata, no decoding needed.
void BM_Upload(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(PictureSource::upload(photoPath(), QFuture<QImage>()));
    }
    state.counters["bytes"] = double(PictureSource::upload(photoPath(), QFuture<QImage>()).size());
}
BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond);

// What the back end does for one masking, without the network, one step after the other: load,
// upload, reading the reply, painting, and writing the WebP file.
void BM_MaskingSteps(benchmark::State &state)
{
    const QString output = QDir(photoDirectory()).filePath(QStringLiteral("vej.steps.webp"));
    for (auto _ : state) {
        QImage picture = PictureSource::load(photoPath());
        benchmark::DoNotOptimize(PictureSource::upload(photoPath(), QFuture<QImage>()));
        MaskedPicture::paint(picture, replyFaces());
        QFile file(output);
        file.open(QIODevice::WriteOnly);
        file.write(MaskedPicture::webp(picture));
    }
}
BENCHMARK(BM_MaskingSteps)->Unit(benchmark::kMillisecond);

// One whole masking as the page asks for it, with the upload over loopback HTTP to a
// service that answers at once. stall_ms: the longest time the masker's thread went without
// serving its event loop during a masking (a 1 ms timer's longest gap).
void BM_MaskThroughFaceMasker(benchmark::State &state)
{
    InstantFaceService service(facesReply);
    if (!service.listen()) {
        state.SkipWithError("the service could not listen");
        return;
    }
    QNetworkAccessManager network;
    FaceMasker masker(&network, service.url());
    const QString url = QUrl::fromLocalFile(photoPath()).toString();
    QDir::setCurrent(photoDirectory());
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool masked = false;
    QObject::connect(&masker, &FaceMasker::maskedPictureReady, &loop, [&](const QString &, bool gotResult) {
        masked = gotResult;
        loop.quit();
    });
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    for (auto _ : state) {
        masked = false;
        sinceTick.start();
        ticker.start(1);
        masker.calculateMd5(url);
        guard.start(60000);
        loop.exec();
        guard.stop();
        ticker.stop();
        if (!masked) {
            state.SkipWithError("the picture was not masked");
            return;
        }
    }
    state.counters["stall_ms"] = double(longestGap);
}
BENCHMARK(BM_MaskThroughFaceMasker)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Masking logs the reply and the file names; without a reader that is pure overhead.
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getOff());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
