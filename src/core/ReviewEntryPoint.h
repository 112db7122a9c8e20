#pragma once

#include <QObject>
#include <QString>

// The object Quillet publishes to the page as "review", beside core: what reviewing and
// correcting a masking needs, so that core's tables stay as they are. Like core it holds no
// logic; the controller wires shouldApply to the review (MaskReview) and its results back.
class ReviewEntryPoint : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The masking just shown: the masked picture's URL, which names it; the picture it was
    // made from, with its size upright; its boxes as JSON text, an array of
    // {"left", "top", "width", "height"} in that picture's pixels.
    void maskingEvent(QString maskedUrl, QString pictureUrl, int pictureWidth, int pictureHeight, QString boxesJson);
    void shouldApply(QString maskedUrl, QString boxesJson);

public Q_SLOTS:
    // Masks the picture of that masking again with these boxes; the result comes as core's
    // md5ResultEvent, a refusal as core's errorOccurredEvent.
    void apply(QString maskedUrl, QString boxesJson);
};
