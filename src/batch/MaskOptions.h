#pragma once

#include "MaskedPicture.h"

#include <QString>
#include <QStringList>

// What one run of ombrel-mask is asked to do.
struct MaskOptions {
    // The face-detection service on this machine, where the programs look for it too.
    static constexpr const char *localServiceUrl = "http://127.0.0.1:10415/api/face/Detect";

    QStringList paths;
    // As given; relative to the working directory.
    QString outputDirectory = QStringLiteral("masked");
    MaskedPicture::Format format = MaskedPicture::Format::WebP;
    // The masked copies' suffix, without the dot: webp, png or jpg.
    QString suffix = QStringLiteral("webp");
    QString serviceUrl = QString::fromLatin1(localServiceUrl);
    bool boxes = false;
    int jobs = 1;
};
