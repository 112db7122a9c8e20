/*
 * Keeps the last masking that FaceMasker reports and lets the page correct it. remember stores the
 * masked URL, the source path, the upright size and a SHA-256 of the source file, then emits
 * maskingReady with the clipped boxes as JSON. apply has readCorrection check the page's text in
 * full, then reloads the source and goes on only if its size and hash still match. Only then does
 * the masker paint again. Every refusal passes through reportFailure, which logs it and emits
 * shouldReportErrorCode.
 */
#include "MaskReview.h"

#include "FaceMasker.h"
#include "MaskBoxes.h"
#include "PictureSource.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <array>
#include <cmath>

namespace {

// What a file holds, to tell later whether it changed; empty when it cannot be read.
QByteArray fingerprintOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // An empty result stands for a file that could not be read, never for a hash.
    return hash.addData(&file) ? hash.result() : QByteArray();
}

// A box's left, top, width and height when all four are whole numbers.
bool readBox(const QJsonValue &value, std::array<double, 4> &numbers)
{
    const QJsonObject box = value.toObject();
    const std::array<QString, 4> &boxKeys = MaskBoxes::keys();
    for (std::size_t i = 0; i < boxKeys.size(); ++i) {
        const QJsonValue number = box.value(boxKeys[i]);
        numbers[i] = number.toDouble();
        // isDouble rejects strings, null and missing keys, since a missing key yields an undefined
        // value. The floor test rejects fractions: 10.5 fails, 10.0 passes.
        if (!number.isDouble() || !std::isfinite(numbers[i]) || std::floor(numbers[i]) != numbers[i]) {
            return false;
        }
    }
    return true;
}

// Compared as doubles, so that no size overflows on the way.
bool fitsIn(const std::array<double, 4> &box, const QSize &picture)
{
    // For example, the box 90, 0, 20, 10 on a 100 by 100 picture ends at 110 and is refused; a
    // width of 0 fails width >= 1.
    const auto [left, top, width, height] = box;
    return left >= 0 && top >= 0 && width >= 1 && height >= 1 && left + width <= picture.width() &&
           top + height <= picture.height();
}

QString compact(const QJsonValue &value)
{
    // Wrapped in an array because a JSON document holds only an array or an object, which lets a
    // bare number or string be written too; the text is cut to 200 bytes.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).left(200));
}

} // namespace

MaskReview::MaskReview(FaceMasker *masker, QObject *parent)
    : QObject(parent)
    , m_masker(masker)
{
    // Each pictureMasked replaces the remembered masking, so only the latest one can be corrected.
    connect(masker, &FaceMasker::pictureMasked, this, &MaskReview::remember);
}

void MaskReview::remember(const QString &maskedUrl, const QString &sourcePath, const QSize &pictureSize,
                          const QList<QRect> &faceRects)
{
    m_masking = Masking{maskedUrl, sourcePath, pictureSize, fingerprintOf(sourcePath)};
    Q_EMIT maskingReady(maskedUrl, QUrl::fromLocalFile(sourcePath).toString(), pictureSize.width(),
                        pictureSize.height(), MaskBoxes::json(MaskBoxes::within(faceRects, pictureSize)));
}

void MaskReview::apply(const QString &maskedUrl, const QString &boxesJson)
{
    const Correction correction = readCorrection(maskedUrl, boxesJson);
    if (!correction.problem.isEmpty()) {
        reportFailure(correction.error, correction.problem);
        return;
    }
    // Read again from its file, checked against what was masked, so that no masked copy is
    // ever masked over.
    const QImage original = PictureSource::load(m_masking.sourcePath);
    // An empty fingerprint means the file was unreadable when it was masked, so the check refuses
    // it rather than letting two empty hashes match.
    if (original.size() != m_masking.pictureSize || m_masking.fingerprint.isEmpty() ||
        fingerprintOf(m_masking.sourcePath) != m_masking.fingerprint) {
        reportFailure(ErrorCodeContainer::ReviewPictureChanged, m_masking.sourcePath);
        return;
    }
    m_logger.info(
        OMBREL_SITE,
        QStringLiteral(", masking %1 again with %2 boxes").arg(m_masking.sourcePath).arg(correction.boxes.size()));
    m_masker->maskAgain(m_masking.sourcePath, original, correction.boxes);
}

MaskReview::Correction MaskReview::readCorrection(const QString &maskedUrl, const QString &boxesJson) const
{
    const auto failed = [](ErrorCodeContainer::ErrorCode error, const QString &problem) {
        return Correction{{}, error, problem};
    };
    // Checked before parsing, so text over the limit is never parsed.
    if (boxesJson.size() > maximumBoxesJsonLength) {
        return failed(ErrorCodeContainer::ReviewTooManyBoxes,
                      QStringLiteral("boxes text of %1 characters").arg(boxesJson.size()));
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(boxesJson.toUtf8(), &parseError);
    if (!document.isArray()) {
        return failed(ErrorCodeContainer::ReviewBoxesUnreadable,
                      QStringLiteral("boxes are no JSON array: ") + boxesJson.left(200));
    }
    const QJsonArray array = document.array();
    if (array.size() > maximumBoxes) {
        return failed(ErrorCodeContainer::ReviewTooManyBoxes, QStringLiteral("%1 boxes").arg(array.size()));
    }
    // Tested after the JSON checks, so malformed text is reported as unreadable even for an
    // outdated URL. An empty URL is refused, which also covers apply being called before any
    // masking.
    if (maskedUrl.isEmpty() || maskedUrl != m_masking.maskedUrl) {
        return failed(ErrorCodeContainer::ReviewPictureChanged, QStringLiteral("not the last masking: ") + maskedUrl);
    }
    Correction correction;
    for (const QJsonValue &value : array) {
        std::array<double, 4> box{};
        if (!readBox(value, box)) {
            return failed(ErrorCodeContainer::ReviewBoxesUnreadable, QStringLiteral("box ") + compact(value));
        }
        if (!fitsIn(box, m_masking.pictureSize)) {
            return failed(ErrorCodeContainer::ReviewBoxOutsidePicture, QStringLiteral("box ") + compact(value));
        }
        // The casts lose nothing: readBox allowed only whole numbers, and fitsIn kept each value
        // within the picture's int size.
        correction.boxes.append(QRect(static_cast<int>(box[0]), static_cast<int>(box[1]), static_cast<int>(box[2]),
                                      static_cast<int>(box[3])));
    }
    return correction;
}

void MaskReview::reportFailure(ErrorCodeContainer::ErrorCode errorCode, const QString &details)
{
    m_logger.error(OMBREL_SITE, QStringLiteral(", correction refused, nothing written: ") + details);
    // Every refusal is reported at warning severity, with the same details that the log line
    // carries.
    Q_EMIT shouldReportErrorCode(errorCode, m_errorCodeTranslator.translateErrorCode(errorCode), details,
                                 m_errorCodeTranslator.translateSeverityLevel(ErrorCodeContainer::SeverityWarn));
}
