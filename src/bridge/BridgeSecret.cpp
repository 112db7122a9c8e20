/*
 * Makes a fresh random secret at construction and compares candidates against it. publish writes
 * the secret to a private token file, and withdraw or the destructor removes that file again.
 */
#include "BridgeSecret.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const int secretBytes = 32;

QByteArray randomHex()
{
    QByteArray bytes(secretBytes, '\0');
    // 32 bytes are filled as eight 32-bit words, then hex-encoded into 64 characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), secretBytes / 4);
    return bytes.toHex();
}

bool makePrivateFolder(const QString &path)
{
    // The permissions are set even on a folder that already existed.
    return QDir().mkpath(path) &&
           QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

BridgeSecret::BridgeSecret(const QString &programName)
    : m_secret(randomHex())
    , m_filePath(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/ombrel/") +
                 programName.toLower() + QStringLiteral(".token"))
{
}

BridgeSecret::~BridgeSecret()
{
    withdraw();
}

QString BridgeSecret::text() const
{
    return QString::fromLatin1(m_secret);
}

bool BridgeSecret::matches(const QString &candidate) const
{
    // Characters outside Latin-1 become '?' here, and hex never contains them, so such a candidate
    // can only fail.
    const QByteArray offered = candidate.toLatin1();
    // The length is no secret: every secret has the same.
    if (offered.size() != m_secret.size()) {
        return false;
    }
    // Differences are ORed together over every byte, with no early exit.
    unsigned char difference = 0;
    for (int i = 0; i < m_secret.size(); ++i) {
        difference |= static_cast<unsigned char>(offered.at(i) ^ m_secret.at(i));
    }
    return difference == 0;
}

QString BridgeSecret::filePath() const
{
    return m_filePath;
}

bool BridgeSecret::publish()
{
    if (!makePrivateFolder(QFileInfo(m_filePath).absolutePath())) {
        return false;
    }
    // Written aside and renamed into place, so a reader never sees half a secret; the
    // permissions are narrowed before the secret goes in.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(m_secret + '\n') != m_secret.size() + 1 || !file.commit()) {
        return false;
    }
    // Set only after commit, so withdraw removes only a file that this object wrote.
    m_published = true;
    return true;
}

void BridgeSecret::withdraw()
{
    if (m_published) {
        QFile::remove(m_filePath);
        m_published = false;
    }
}
