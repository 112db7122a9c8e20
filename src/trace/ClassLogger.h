#pragma once

#include <QString>

#include <log4cxx/logger.h>

// Where a trace line was written from; OMBREL_SITE fills it in.
struct TraceSite {
    const char *file;
    int line;
    const char *function;
};

#define OMBREL_SITE (TraceSite{__FILE__, __LINE__, __func__})

// A log4cxx logger named after the class that writes through it. Every line has the
// trace form "<source path>, <line>, <function><message>"; the message brings its own
// leading ", ", as in logger.debug(OMBREL_SITE, QStringLiteral(", here.")).
class ClassLogger {
public:
    explicit ClassLogger(const char *className);

    void trace(const TraceSite &site, const QString &message) const;
    void debug(const TraceSite &site, const QString &message) const;
    void info(const TraceSite &site, const QString &message) const;
    void warn(const TraceSite &site, const QString &message) const;
    void error(const TraceSite &site, const QString &message) const;

    static QString traceLine(const TraceSite &site, const QString &message);

private:
    void write(const log4cxx::LevelPtr &level, const TraceSite &site, const QString &message) const;

    log4cxx::LoggerPtr m_logger;
};
