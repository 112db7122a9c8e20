/*
 * Declares a QObject with no slots and no state, whose only members are signals. Code emits on it
 * and receivers connect to it by these fixed signal names, so neither side needs to know the
 * other.
 */
#pragma once

#include <QObject>
#include <QString>

// Carries the controller's notifications under fixed names for components that connect to
// it; the programs emit only webSocketServerReady.
class LcSignalProxySolid : public QObject {
    Q_OBJECT
public:
    explicit LcSignalProxySolid(QObject *parent = nullptr);

Q_SIGNALS:
    void webSocketServerReady();
    void faceRecognizeResult(QString resultString);
    void qrCodeScanResult(QString resultString);
    void shouldStopArchiveSoundRecord(bool uploadOrNot, QString soundRecordId);
    void shouldStartArchiveSoundRecord();
    void accurateVoiceCommandRecognized(QString textToDisplayQ, int is_over);
    void faceDetectUpdate(QString faceDetailsQ);
    void faceDetected(QString faceDetails);
    void faceGone();
    void qrOcrHybridScanResult(QString resultString);
    void recognizeFinished();
    void shouldReportWakedUp();
    void shouldStartFaceDetect();
    void shouldStopExtQrOcrHybridScan();
    // The signals take their arguments by value, and Qt lets a receiver connect a slot with fewer
    // parameters that drops the trailing ones.
    void shouldStartFaceRecognize(int maxFaceAmount, int detectMaxFaceAmount);
    void shouldStartQrCodeScan();
    void shouldStopQrCodeScan();
    void shouldStartExtQrOcrHybridScan();
    void shouldStartFrameVoip();
};
