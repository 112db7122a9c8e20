#pragma once

#include "ClassLogger.h"
#include "ErrorCodeContainer.h"
#include "ErrorCodeTranslator.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

class FaceMasker;

// Review and correction of the last masking: tells the page which boxes covered which
// picture, and masks that picture again with the boxes the user corrected.
//
// Boxes travel as JSON text, an array of {"left", "top", "width", "height"} in whole pixels
// of the picture as it stands upright (the pixels the masker paints in). A correction is
// checked whole before anything is painted: unreadable boxes, too many of them, one that is
// empty or reaches outside the picture, or a picture that is no longer the one masked are
// reported through shouldReportErrorCode, and nothing is written.
class MaskReview : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumBoxes = 256;
    // Room for maximumBoxes boxes written out with generous spacing.
    static constexpr int maximumBoxesJsonLength = 64 * 1024;

    explicit MaskReview(FaceMasker *masker, QObject *parent = nullptr);

    // maskedUrl names the masking the boxes were drawn on: the URL that maskingReady gave.
    void apply(const QString &maskedUrl, const QString &boxesJson);

Q_SIGNALS:
    // A masking the page can review: its masked picture, the picture it was made from, that
    // picture's size upright and the boxes that cover it.
    void maskingReady(QString maskedUrl, QString pictureUrl, int pictureWidth, int pictureHeight, QString boxesJson);
    void shouldReportErrorCode(ErrorCodeContainer::ErrorCode errorCode, QString errorMessage, QString errorDetails,
                               QString severityLevel);

private:
    // The last masking, and what its picture's file held when it was masked.
    struct Masking {
        QString maskedUrl;
        QString sourcePath;
        QSize pictureSize;
        QByteArray fingerprint;
    };

    // A correction as read from the page: its boxes, or why there are none.
    struct Correction {
        QList<QRect> boxes;
        ErrorCodeContainer::ErrorCode error = ErrorCodeContainer::ReviewBoxesUnreadable;
        QString problem;
    };

    void remember(const QString &maskedUrl, const QString &sourcePath, const QSize &pictureSize,
                  const QList<QRect> &faceRects);
    Correction readCorrection(const QString &maskedUrl, const QString &boxesJson) const;
    void reportFailure(ErrorCodeContainer::ErrorCode errorCode, const QString &details);

    ClassLogger m_logger{"MaskReview"};
    FaceMasker *m_masker;
    ErrorCodeTranslator m_errorCodeTranslator{ProgramFeature::FaceMasking};
    Masking m_masking;
};
