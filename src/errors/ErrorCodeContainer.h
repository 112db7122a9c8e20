/*
 * Fixed error codes and severity levels. Q_ENUM makes their names available through Qt's
 * meta-object. The numeric values are what the page receives as errorOccurredEvent's code.
 */
#pragma once

#include <QObject>

// The error codes that travel to the page with their messages.
class ErrorCodeContainer : public QObject {
    Q_OBJECT
public:
    enum ErrorCode {
        StockCodeInvalid = 95059,
        StockDataNotEnough = 10362,
        StockPriceTooHigh = 10285,
        NetworkError = 200001,
        FaceDetectionFailed = 200002,
        PictureUnreadable = 200003,
        MaskedPictureNotSaved = 200004,
        PictureNotSaved = 200005,
        ReviewBoxesUnreadable = 200006,
        ReviewBoxOutsidePicture = 200007,
        ReviewTooManyBoxes = 200008,
        ReviewPictureChanged = 200009,
        RequestNotSent = 200010,
        NoAnswer = 200011,
        SpeechSdkAppIdWrong = 400001,
        AvatarResourcesMissing = 500001,
    };
    Q_ENUM(ErrorCode)

    enum SeverityLevel {
        // These values are the keys ErrorCodeTranslator maps to the names "fatal" and "warn".
        SeverityFatal = 0,
        SeverityWarn = 1,
    };
    Q_ENUM(SeverityLevel)
};
