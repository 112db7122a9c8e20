/*
 * Holds the version code and its display name. Both are set once in the constructor and only read
 * afterwards.
 */
#pragma once

#include <QObject>
#include <QString>

// The version both programs carry.
class Version : public QObject {
    Q_OBJECT
public:
    explicit Version(QObject *parent = nullptr);

    int versionCode() const { return m_versionCode; }
    QString versionName() const { return m_versionName; }

private:
    qint32 m_versionCode;
    QString m_versionName;
};
