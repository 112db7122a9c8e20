#include "DetectionPipeline.h"
#include "DetectorFactory.h"
#include "FaceDetectLog.h"
#include "FaceDetectService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <pthread.h>
#include <thread>

namespace {

// Stops the service on SIGINT or SIGTERM from a thread of its own, where stopping is safe;
// the stopSignals must be blocked before any other thread starts so that only this one sees them.
void stopOnSignal(FaceDetectService &service)
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::thread([&service, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        service.stop();
    }).detach();
}

// The folder of the models: where the install puts them, relative to the installed service,
// or else beside the binary in the build tree, where tools/install-models puts them.
QString defaultModelsFolder()
{
    const QString here = QCoreApplication::applicationDirPath();
    const QDir installed(here + QStringLiteral("/" OMBREL_INSTALLED_MODELS));
    return installed.exists() ? installed.absolutePath() : here + QStringLiteral("/../../models");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ombrel-facedetect"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds faces in uploaded pictures: POST /api/face/Detect"));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on."), QStringLiteral("port"),
                                  QStringLiteral("10415"));
    const QCommandLineOption models(QStringLiteral("models"),
                                    QStringLiteral("Folder that holds the BlazeFace ONNX files."),
                                    QStringLiteral("dir"), defaultModelsFolder());
    parser.addOptions({address, port, models});
    parser.process(application);

    bool portValid = false;
    const int portNumber = parser.value(port).toInt(&portValid);
    if (!portValid || portNumber < 0 || portNumber > 65535) {
        qCCritical(lcFaceDetect).noquote() << "not a port:" << parser.value(port);
        return 2;
    }

    const DetectorFactory factory(parser.value(models).toStdString());
    const std::unique_ptr<DetectionPipeline> pipeline = factory.best();
    if (!pipeline) {
        qCCritical(lcFaceDetect) << "no face detector can be loaded";
        return 1;
    }
    qCInfo(lcFaceDetect).noquote() << "detector:" << QString::fromStdString(pipeline->name());

    FaceDetectService service(*pipeline);
    stopOnSignal(service);
    return service.listen(parser.value(address).toStdString(), portNumber) ? 0 : 1;
}
