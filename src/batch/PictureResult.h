#pragma once

#include <QMetaType>
#include <QString>

// What became of one picture.
struct PictureResult {
    // As the user knows it (PictureWalk::Picture::shown).
    QString shown;
    // The masked copy as the user knows it; empty when none was written.
    QString shownOutput;
    bool masked = false;
    // Boxes painted on the copy.
    int faces = 0;
    // Why there is no copy.
    QString failure;
};
Q_DECLARE_METATYPE(PictureResult)
