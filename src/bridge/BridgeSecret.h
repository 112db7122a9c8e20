#pragma once

#include <QByteArray>
#include <QString>

// The secret that lets only the program's own page, and tools of the same user, drive the
// bridge: loopback is no boundary between the users of a machine. It is 32 random bytes,
// written as hex, made anew at every start; the page is given it directly, and other
// programs of the same user read it from <runtime dir>/ombrel/<program>.token, a file only
// that user can read.
class BridgeSecret {
public:
    explicit BridgeSecret(const QString &programName);
    ~BridgeSecret();
    BridgeSecret(const BridgeSecret &) = delete;
    BridgeSecret &operator=(const BridgeSecret &) = delete;

    QString text() const;
    // Compares in constant time, so that the time taken says nothing about the secret.
    bool matches(const QString &candidate) const;

    QString filePath() const;
    // Writes the file (folder 0700, file 0600); false when that is not possible.
    bool publish();
    // Removes the file again, if it was written.
    void withdraw();

private:
    QByteArray m_secret;
    QString m_filePath;
    bool m_published = false;
};
