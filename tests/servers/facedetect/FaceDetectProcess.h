#pragma once

#include <QProcess>
#include <QString>

// The built ombrel-facedetect, started on 127.0.0.1:10415 with a given models folder.
class FaceDetectProcess {
public:
    static constexpr quint16 kPort = 10415;

    explicit FaceDetectProcess(const QString &modelsDir);
    ~FaceDetectProcess();
    FaceDetectProcess(const FaceDetectProcess &) = delete;
    FaceDetectProcess &operator=(const FaceDetectProcess &) = delete;

    // True once the service accepts connections.
    bool start();
    bool isRunning() const;
    // Everything the service has logged so far.
    QString output();

private:
    QString m_modelsDir;
    QProcess m_process;
    QString m_output;
};
