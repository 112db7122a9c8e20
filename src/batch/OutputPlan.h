#pragma once

#include "PictureWalk.h"

#include <QList>
#include <QString>
#include <QStringList>

// Where each picture's masked copy goes: below the output folder, the way the picture lies
// below the folder given, under its own name with the format's suffix; its boxes file, when
// asked for, beside it with ".json" added. A copy that would land on a file that was met as
// input (the same path, or a link to it) is refused, as is a second picture whose copy would
// land where another's does: nothing is ever written over an input, nor over another copy.
class OutputPlan {
public:
    struct Entry {
        PictureWalk::Picture picture;
        // Absolute.
        QString output;
        QString boxes;
        // As the user knows it: the output folder given, then the way down from it.
        QString shownOutput;
        // Why nothing is to be written for this picture; empty when its copy can go.
        QString refusal;
    };

    OutputPlan() = delete;

    // inputs: every file met, as PictureWalk::files gives them; boxes: whether a boxes file
    // goes beside each copy.
    static QList<Entry> plan(const QList<PictureWalk::Picture> &pictures, const QStringList &inputs,
                             const QString &outputDirectory, const QString &suffix, bool boxes);
    static QString boxesPathOf(const QString &output);
};
