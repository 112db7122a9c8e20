#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVector>

// A temporary data folder of price files for one test.
class PriceFolder {
public:
    PriceFolder();

    QString path() const;
    // One row per close on consecutive days, the other columns copied from the close.
    void writeCloses(const QString &code, const QVector<double> &closes);
    void writeFile(const QString &fileName, const QByteArray &content);

private:
    QTemporaryDir m_directory;
};
