#include "MaskBatch.h"

#include "PictureMasking.h"

#include <QTimer>

MaskBatch::MaskBatch(const FaceDetectClient &client, MaskedPicture::Format format, int jobs, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_format(format)
    , m_jobs(jobs)
{
    qRegisterMetaType<PictureResult>();
}

void MaskBatch::start(const QList<OutputPlan::Entry> &entries)
{
    m_entries = entries;
    m_started = 0;
    m_finished = 0;
    if (m_entries.isEmpty()) {
        QTimer::singleShot(0, this, &MaskBatch::finished);
        return;
    }
    startMore();
}

void MaskBatch::startMore()
{
    while (m_started - m_finished < m_jobs && m_started < m_entries.size()) {
        auto *masking = new PictureMasking(m_entries.at(m_started), m_client, m_format, this);
        ++m_started;
        // Queued: a picture refused at once must not start the next one from inside this loop.
        connect(masking, &PictureMasking::finished, this, &MaskBatch::handle, Qt::QueuedConnection);
        connect(masking, &PictureMasking::finished, masking, &QObject::deleteLater);
        masking->start();
    }
}

void MaskBatch::handle(const PictureResult &result)
{
    ++m_finished;
    Q_EMIT pictureFinished(result);
    if (m_finished == m_entries.size()) {
        Q_EMIT finished();
        return;
    }
    startMore();
}
