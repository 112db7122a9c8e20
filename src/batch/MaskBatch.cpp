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
    m_stopped = false;
    m_ended = false;
    startMore();
    endWhenIdle();
}

void MaskBatch::startMore()
{
    while (!m_stopped && m_inFlight.size() < m_jobs && m_started < m_entries.size()) {
        auto *masking = new PictureMasking(m_entries.at(m_started), m_client, m_format, this);
        ++m_started;
        m_inFlight.append(masking);
        // Queued: a picture refused at once must not start the next one from inside this loop.
        connect(
            masking, &PictureMasking::finished, this,
            [this, masking](const PictureResult &result) { handle(masking, result); }, Qt::QueuedConnection);
        connect(masking, &PictureMasking::finished, masking, &QObject::deleteLater);
        masking->start();
    }
}

void MaskBatch::stop()
{
    m_stopped = true;
    const QList<PictureMasking *> inFlight = m_inFlight;
    for (PictureMasking *masking : inFlight) {
        if (masking->abandon()) {
            m_inFlight.removeOne(masking);
        }
    }
    endWhenIdle();
}

void MaskBatch::handle(PictureMasking *masking, const PictureResult &result)
{
    // Only compared: the masking may be deleted by now.
    m_inFlight.removeOne(masking);
    Q_EMIT pictureFinished(result);
    startMore();
    endWhenIdle();
}

void MaskBatch::endWhenIdle()
{
    const bool moreToStart = !m_stopped && m_started < m_entries.size();
    if (m_ended || moreToStart || !m_inFlight.isEmpty()) {
        return;
    }
    m_ended = true;
    // Queued: a caller of start() or stop() may still be connecting to it.
    QTimer::singleShot(0, this, &MaskBatch::finished);
}
