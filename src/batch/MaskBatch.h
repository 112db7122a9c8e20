#pragma once

#include "FaceDetectClient.h"
#include "MaskedPicture.h"
#include "OutputPlan.h"
#include "PictureResult.h"

#include <QList>
#include <QObject>

class PictureMasking;

// Masks the pictures of a plan, at most `jobs` of them at once, in the plan's order: while the
// service searches one picture, others are decoded, uploaded and written. Ends in finished()
// after one pictureFinished() for every picture; once stopped, for every picture not dropped.
class MaskBatch : public QObject {
    Q_OBJECT
public:
    MaskBatch(const FaceDetectClient &client, MaskedPicture::Format format, int jobs, QObject *parent = nullptr);

    void start(const QList<OutputPlan::Entry> &entries);
    // Starts no further picture and drops those still being read or searched; the ones being
    // written are finished, so that no copy is left half-written. finished() follows.
    void stop();

Q_SIGNALS:
    void pictureFinished(const PictureResult &result);
    void finished();

private:
    void startMore();
    void handle(PictureMasking *masking, const PictureResult &result);
    void endWhenIdle();

    const FaceDetectClient &m_client;
    MaskedPicture::Format m_format;
    int m_jobs;
    QList<OutputPlan::Entry> m_entries;
    int m_started = 0;
    bool m_stopped = false;
    bool m_ended = false;
    QList<PictureMasking *> m_inFlight;
};
