#pragma once

#include "CameraSubSystemConfiguration.h"
#include "MaskedPicture.h"

#include <QString>
#include <QStringList>

// What one run of ombrel-mask is asked to do.
struct MaskOptions {
    QStringList paths;
    // As given; relative to the working directory.
    QString outputDirectory = QStringLiteral("masked");
    MaskedPicture::Format format = MaskedPicture::Format::WebP;
    // The masked copies' suffix, without the dot: webp, png or jpg.
    QString suffix = QStringLiteral("webp");
    // The face-detection service on this machine, where Quillet looks for it by default.
    QString serviceUrl = com::calderix::tarnclient::CameraSubSystemConfiguration().serverFaceDetectUrl();
    bool boxes = false;
    int jobs = 1;
};
