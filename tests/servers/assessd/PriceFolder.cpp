/*
 * Writes CSV price files into a temporary directory that the object owns and removes when it is
 * destroyed.
 */
#include "PriceFolder.h"

#include <QDate>
#include <QFile>

PriceFolder::PriceFolder() = default;

QString PriceFolder::path() const
{
    return m_directory.path();
}

void PriceFolder::writeCloses(const QString &code, const QVector<double> &closes)
{
    QByteArray content = "date,open,high,low,close,volume\n";
    const QDate first(2024, 1, 1);
    // Each row is one calendar day after the one before, weekends included, with no gaps.
    for (int day = 0; day < closes.size(); ++day) {
        // Three decimals, so 5.5 is written as 5.500 in the open, high, low and close columns
        // alike.
        const QByteArray price = QByteArray::number(closes.at(day), 'f', 3);
        content += first.addDays(day).toString(Qt::ISODate).toLatin1() + ',' + price + ',' + price + ',' + price + ',' +
                   price + ",1000\n";
    }
    writeFile(code + QStringLiteral(".csv"), content);
}

void PriceFolder::writeFile(const QString &fileName, const QByteArray &content)
{
    QFile file(m_directory.filePath(fileName));
    // If the file cannot be opened, nothing is written and no error is reported.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
    }
}
