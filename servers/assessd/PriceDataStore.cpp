/*
 * Loads daily closing prices from a folder of CSV files into a map from stock code to prices. load
 * lists the folder's readable *.csv files and hands each one to readClosingPrices. That function
 * finds the date and close columns from the header line through columnsOf and passes every later
 * line to readRow, which fills a map keyed by date. The map's values become the code's series. The
 * query methods only read the map that load built.
 */
#include "PriceDataStore.h"

#include "AssessLog.h"
#include "PriceUnits.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace {
struct Columns {
    int date = -1;
    int close = -1;
};

Columns columnsOf(const QString &header)
{
    // Names are trimmed and lowercased, so a header cell such as " Close" still matches; when a
    // name repeats, the last column with that name is used.
    const QStringList names = header.trimmed().toLower().split(QLatin1Char(','));
    Columns columns;
    for (int index = 0; index < names.size(); ++index) {
        const QString name = names.at(index).trimmed();
        if (name == QLatin1String("date")) {
            columns.date = index;
        } else if (name == QLatin1String("close")) {
            columns.close = index;
        }
    }
    return columns;
}

bool readRow(const QString &line, const Columns &columns, QMap<QDate, double> &closes)
{
    const QStringList fields = line.split(QLatin1Char(','));
    // A short row that does not reach both columns is counted as malformed rather than read out of
    // range.
    if (fields.size() <= std::max(columns.date, columns.close)) {
        return false;
    }
    const QDate date = QDate::fromString(fields.at(columns.date).trimmed(), Qt::ISODate);
    bool isNumber = false;
    const double close = fields.at(columns.close).trimmed().toDouble(&isNumber);
    // A row is rejected when its date is not ISO, its close is not a number, or the close fails
    // isPrice (for example 0, a negative value or one above the maximum).
    if (!date.isValid() || !isNumber || !PriceUnits::isPrice(close)) {
        return false;
    }
    // QMap::insert replaces a date already present, which is why the later of two rows for one
    // date counts.
    closes.insert(date, close);
    return true;
}
} // namespace

bool PriceDataStore::load(const QString &folder)
{
    const QDir directory(folder);
    // The old prices are cleared only after the folder check passes, so a failed load keeps the
    // data loaded earlier.
    if (!directory.exists() || !directory.isReadable()) {
        qCWarning(lcAssessd) << "price data folder cannot be read:" << folder;
        return false;
    }
    m_closingPrices.clear();
    const QFileInfoList files = directory.entryInfoList({QStringLiteral("*.csv")}, QDir::Files | QDir::Readable);
    for (const QFileInfo &file : files) {
        if (const std::optional<QVector<double>> closes = readClosingPrices(file.filePath())) {
            // "600000.csv" is stored as "600000". A file whose rows were all rejected is still
            // stored, with an empty series.
            m_closingPrices.insert(file.completeBaseName(), *closes);
        }
    }
    qCInfo(lcAssessd) << "loaded" << m_closingPrices.size() << "stock codes from" << folder;
    return true;
}

QStringList PriceDataStore::codes() const
{
    return m_closingPrices.keys();
}

bool PriceDataStore::contains(const QString &code) const
{
    return m_closingPrices.contains(code);
}

QVector<double> PriceDataStore::closingPrices(const QString &code) const
{
    return m_closingPrices.value(code);
}

std::optional<QVector<double>> PriceDataStore::readClosingPrices(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcAssessd) << "skipped unreadable price file" << path;
        return std::nullopt;
    }
    QTextStream stream(&file);
    const Columns columns = columnsOf(stream.readLine());
    if (columns.date < 0 || columns.close < 0) {
        qCWarning(lcAssessd) << "skipped price file without date and close columns:" << path;
        return std::nullopt;
    }
    QMap<QDate, double> closes;
    int skippedRows = 0;
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        // Blank lines are skipped without being counted as malformed.
        if (!line.trimmed().isEmpty() && !readRow(line, columns, closes)) {
            ++skippedRows;
        }
    }
    if (skippedRows > 0) {
        qCWarning(lcAssessd) << "skipped" << skippedRows << "malformed rows of" << path;
    }
    // QMap keeps its keys in order, so the values come out by date, oldest first.
    return closes.values().toVector();
}
