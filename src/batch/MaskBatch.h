#pragma once

#include "FaceDetectClient.h"
#include "MaskedPicture.h"
#include "OutputPlan.h"
#include "PictureResult.h"

#include <QList>
#include <QObject>

// Masks the pictures of a plan, at most `jobs` of them at once, in the plan's order: while the
// service searches one picture, others are decoded, uploaded and written. Ends in finished()
// after one pictureFinished() for every picture.
class MaskBatch : public QObject {
    Q_OBJECT
public:
    MaskBatch(const FaceDetectClient &client, MaskedPicture::Format format, int jobs, QObject *parent = nullptr);

    void start(const QList<OutputPlan::Entry> &entries);

Q_SIGNALS:
    void pictureFinished(const PictureResult &result);
    void finished();

private:
    void startMore();
    void handle(const PictureResult &result);

    const FaceDetectClient &m_client;
    MaskedPicture::Format m_format;
    int m_jobs;
    QList<OutputPlan::Entry> m_entries;
    int m_started = 0;
    int m_finished = 0;
};
