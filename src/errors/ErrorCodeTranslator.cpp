/*
 * Fills two lookup tables once, at construction: error code to translated message, and severity
 * level to a fixed name. Both translate methods are plain lookups in these tables. Because tr()
 * runs here, the texts follow whichever translation was installed before the translator was built.
 */
#include "ErrorCodeTranslator.h"

#include "ErrorCodeContainer.h"

ErrorCodeTranslator::ErrorCodeTranslator(ProgramFeatures features, QObject *parent)
    : QObject(parent)
{
    // Decides whether the face-masking messages enter the table. With Brantle's profile, which
    // lacks FaceMasking, translateErrorCode(ErrorCodeContainer::NetworkError) finds nothing and
    // returns an empty text.
    const bool masksFaces = features.testFlag(ProgramFeature::FaceMasking);
    m_errorMessages.insert(ErrorCodeContainer::StockCodeInvalid, tr("Stock code is invalid"));
    m_errorMessages.insert(ErrorCodeContainer::StockDataNotEnough, tr("Stock data is not enough"));
    m_errorMessages.insert(ErrorCodeContainer::StockPriceTooHigh, tr("Stock price is too high"));
    if (masksFaces) {
        m_errorMessages.insert(ErrorCodeContainer::NetworkError, tr("Network error"));
        m_errorMessages.insert(ErrorCodeContainer::FaceDetectionFailed, tr("Face detection failed"));
        m_errorMessages.insert(ErrorCodeContainer::PictureUnreadable, tr("Picture cannot be read"));
        m_errorMessages.insert(ErrorCodeContainer::MaskedPictureNotSaved, tr("Masked picture cannot be written"));
        m_errorMessages.insert(ErrorCodeContainer::PictureNotSaved, tr("Picture cannot be saved"));
        m_errorMessages.insert(ErrorCodeContainer::ReviewBoxesUnreadable, tr("The reviewed boxes cannot be read"));
        m_errorMessages.insert(ErrorCodeContainer::ReviewBoxOutsidePicture,
                               tr("A reviewed box is empty or reaches outside the picture"));
        m_errorMessages.insert(ErrorCodeContainer::ReviewTooManyBoxes, tr("Too many boxes to apply"));
        m_errorMessages.insert(ErrorCodeContainer::ReviewPictureChanged,
                               tr("The picture changed or vanished since it was masked"));
    }
    // The codes from here on are added for every program, outside the FaceMasking block.
    m_errorMessages.insert(ErrorCodeContainer::RequestNotSent,
                           tr("Request could not be sent: the assess-stock server cannot be reached"));
    m_errorMessages.insert(ErrorCodeContainer::NoAnswer, tr("No answer from the assess-stock server"));
    m_errorMessages.insert(ErrorCodeContainer::SpeechSdkAppIdWrong, tr("Xunfei recognize sdk appid is not right"));
    m_errorMessages.insert(ErrorCodeContainer::AvatarResourcesMissing,
                           tr("Vocalith resources directory does not exist"));

    // Severity names do not go through tr(), so they are the same in every language.
    m_severityNames.insert(ErrorCodeContainer::SeverityFatal, QStringLiteral("fatal"));
    m_severityNames.insert(ErrorCodeContainer::SeverityWarn, QStringLiteral("warn"));
}

QString ErrorCodeTranslator::translateErrorCode(int code) const
{
    // QMap::value gives a default-constructed, empty QString for a missing key.
    return m_errorMessages.value(code);
}

QString ErrorCodeTranslator::translateSeverityLevel(int level) const
{
    return m_severityNames.value(level);
}
