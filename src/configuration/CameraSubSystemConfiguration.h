/*
 * Holds the camera and face-detection settings as plain fields with defaults; each setter stores
 * its value as given, with no checks and no change signal, and each getter returns it.
 */
#pragma once

#include <QObject>
#include <QString>

namespace com::calderix::tarnclient {

// Settings of the camera and face detection, from camerasubsystem.yml (Quillet only).
class CameraSubSystemConfiguration : public QObject {
    Q_OBJECT
public:
    // Every field starts at its default below, so a holder that is never filled in still answers,
    // with loopback addresses for both service URLs.
    explicit CameraSubSystemConfiguration(QObject *parent = nullptr);

    QString logicControlIp() const { return m_logicControlIp; }
    QString faceDetector() const { return m_faceDetector; }
    bool autoStartFaceDetect() const { return m_autoStartFaceDetect; }
    QString tarnsFaceRecognizeUrl() const { return m_tarnsFaceRecognizeUrl; }
    QString serverFaceDetectUrl() const { return m_serverFaceDetectUrl; }
    bool useOpenCv() const { return m_useOpenCv; }
    int cameraId() const { return m_cameraId; }

    void setLogicControlIp(const QString &value) { m_logicControlIp = value; }
    void setFaceDetector(const QString &value) { m_faceDetector = value; }
    void setAutoStartFaceDetect(bool value) { m_autoStartFaceDetect = value; }
    void setTarnsFaceRecognizeUrl(const QString &value) { m_tarnsFaceRecognizeUrl = value; }
    void setServerFaceDetectUrl(const QString &value) { m_serverFaceDetectUrl = value; }
    void setUseOpenCv(bool value) { m_useOpenCv = value; }
    void setCameraId(int value) { m_cameraId = value; }

private:
    // These defaults stay until a setter replaces them; nothing in this class reads a file.
    QString m_logicControlIp = QStringLiteral("0.0.0.0");
    QString m_faceDetector = QStringLiteral("openCv");
    bool m_autoStartFaceDetect = true;
    QString m_tarnsFaceRecognizeUrl = QStringLiteral("http://127.0.0.1:9999/api/face/IdentifyUser");
    QString m_serverFaceDetectUrl = QStringLiteral("http://127.0.0.1:10415/api/face/Detect");
    bool m_useOpenCv = true;
    int m_cameraId = 1;
};

} // namespace com::calderix::tarnclient
