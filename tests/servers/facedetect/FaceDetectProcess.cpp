#include "FaceDetectProcess.h"

#include "Wait.h"

namespace {

// Loading the networks takes a while in sanitizer builds.
constexpr int kStartTimeoutMilliseconds = 60000;

} // namespace

FaceDetectProcess::FaceDetectProcess(const QString &modelsDir)
    : m_modelsDir(modelsDir)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

FaceDetectProcess::~FaceDetectProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool FaceDetectProcess::start()
{
    m_process.start(QStringLiteral(OMBREL_FACEDETECT_BINARY),
                    {QStringLiteral("--address"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                     QString::number(kPort), QStringLiteral("--models"), m_modelsDir});
    if (!m_process.waitForStarted(5000)) {
        return false;
    }
    // Its own word that it listens, so that another service on the port cannot pass for it.
    return waitUntil([this] { return !isRunning() || output().contains(QStringLiteral("listening on")); },
                     kStartTimeoutMilliseconds) &&
           isRunning();
}

bool FaceDetectProcess::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString FaceDetectProcess::output()
{
    m_output += QString::fromUtf8(m_process.readAll());
    return m_output;
}
