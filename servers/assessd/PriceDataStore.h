#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// Daily closing prices per stock code, read once from a folder of "<code>.csv" files with the
// header date,open,high,low,close,volume (columns found by name, so their order is free).
class PriceDataStore {
public:
    // False when the folder cannot be listed. Unreadable files and rows are skipped with a
    // log line; a file without date and close columns leaves its code unknown.
    bool load(const QString &folder);

    QStringList codes() const;
    bool contains(const QString &code) const;
    // Oldest first, one close per date; of two rows with one date the later row counts.
    QVector<double> closingPrices(const QString &code) const;

private:
    static std::optional<QVector<double>> readClosingPrices(const QString &path);

    QMap<QString, QVector<double>> m_closingPrices;
};
