#pragma once

#include "FeeSchedule.h"

#include <QHash>
#include <QString>

#include <optional>

// Reads a fee schedule file: one "key = value" per line; blank lines and lines that start with
// '#' are skipped. The keys are commission, minimum-commission, stamp-duty and transfer-fee, each
// at most once; a key left out charges nothing. Rates are percentages written with '%'
// ("0.025%"), the minimum commission an amount of money ("5.00").
class FeeScheduleParser {
public:
    struct Result {
        std::optional<FeeSchedule> schedule;
        // Why there is no schedule, naming the line at fault.
        QString error;
    };

    // Far above any broker's, and low enough that selling always leaves more the higher the price.
    static constexpr double MaximumRatePercent = 10.0;
    static constexpr double MaximumMinimumCommission = 10000.0;
    // A fee schedule is a few lines; anything longer is the wrong file.
    static constexpr qint64 MaximumFileSize = 64 * 1024;

    static Result read(const QString &path);
    static Result parse(const QString &text);

private:
    static QString readLine(const QString &line, QHash<QString, double> &values);
    static std::optional<double> valueFrom(const QString &key, const QString &text);
    static std::optional<double> decimalFrom(const QString &text, double maximum);
    static QString expectedValue(const QString &key);
    static Result failure(const QString &error);
};
