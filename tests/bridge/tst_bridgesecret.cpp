/*
 * Tests BridgeSecret: the text it generates, how matches() compares a candidate with that text,
 * and the token file that publish() writes under the runtime folder. The secret's destructor
 * removes that file. initTestCase points XDG_RUNTIME_DIR at a temporary folder before any secret
 * is published, so the file lands there.
 */
#include "BridgeSecret.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The secret itself: new and unguessable at every start, matched only by itself, and left for
// tools of the same user in a file only that user can read, which goes when the secret goes.
class BridgeSecretTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        // Must be set before publish(), which finds the runtime folder through this variable.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void isThirtyTwoRandomBytesInHex()
    {
        const BridgeSecret first(QStringLiteral("Quillet"));
        const BridgeSecret second(QStringLiteral("Quillet"));
        // 64 lowercase hex digits make 32 bytes. Two secrets made for the same name still differ.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(first.text()).hasMatch());
        QVERIFY(first.text() != second.text());
    }

    void matchesItselfOnly_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("itself") << "same";
        QTest::newRow("empty") << "empty";
        QTest::newRow("one digit off") << "digit";
        QTest::newRow("one digit short") << "short";
        QTest::newRow("one digit long") << "long";
        QTest::newRow("upper case") << "upper";
    }

    void matchesItselfOnly()
    {
        QFETCH(QString, change);
        const BridgeSecret secret(QStringLiteral("Brantle"));
        QString candidate = secret.text();
        if (change == QLatin1String("empty")) {
            candidate.clear();
        } else if (change == QLatin1String("digit")) {
            // Flips the last digit between a and b, so the text changes in exactly one place.
            candidate[63] = candidate.at(63) == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
        } else if (change == QLatin1String("short")) {
            candidate.chop(1);
        } else if (change == QLatin1String("long")) {
            candidate += QLatin1Char('a');
        } else if (change == QLatin1String("upper")) {
            candidate = candidate.toUpper();
        }
        // A change that leaves the text equal must still match. Upper case does so when the secret
        // happens to hold only digits.
        QCOMPARE(secret.matches(candidate), change == QLatin1String("same") || candidate == secret.text());
    }

    void fileIsTheUsersAloneAndGoesWithTheSecret()
    {
        const QString folder = m_runtime.path() + QStringLiteral("/ombrel");
        QString path;
        {
            BridgeSecret secret(QStringLiteral("Quillet"));
            path = secret.filePath();
            // The file name is the program name in lower case plus .token, inside a fixed
            // subfolder of the runtime folder.
            QCOMPARE(path, folder + QStringLiteral("/quillet.token"));
            QVERIFY(secret.publish());

            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromLatin1(file.readAll()).trimmed(), secret.text());
            // The mask keeps the owner, group and other bits of QFileDevice::Permissions and drops
            // the separate user bits. Only owner read and write may remain.
            QCOMPARE(QFileInfo(path).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QCOMPARE(QFileInfo(folder).permissions() & 0x7077,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // The secret went out of scope, and its file went with it.
        QVERIFY(!QFileInfo::exists(path));
    }

private:
    QTemporaryDir m_runtime;
};

QTEST_GUILESS_MAIN(BridgeSecretTest)
#include "tst_bridgesecret.moc"
