#pragma once

#include "MaskOptions.h"

#include <QString>
#include <QStringList>

// ombrel-mask's command line:
//     ombrel-mask [--output DIR] [--format webp|png|jpg] [--service URL] [--boxes] [--jobs N] PATH...
class MaskCommandLine {
public:
    enum class Request { Mask, Help, Version, Wrong };

    // What the command line asks for; for Wrong, problem says what is wrong with it.
    struct Parsed {
        Request request = Request::Wrong;
        MaskOptions options;
        QString problem;
    };

    MaskCommandLine() = delete;

    // arguments as the program gets them, its own name first. jobs defaults to defaultJobs.
    static Parsed parse(const QStringList &arguments, int defaultJobs);
    static QString helpText();
    static QString versionText();
    // What is printed for a wrong command line: the problem and where help is.
    static QString wrongText(const QString &problem);
};
