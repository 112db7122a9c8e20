#include "ClassLogger.h"
#include "FakeLogServer.h"
#include "LogFileManager.h"
#include "LogSettingsFile.h"
#include "ProcessMemory.h"
#include "QtMessageRouter.h"
#include "RemoteLogStream.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>

#include <limits>

namespace {

constexpr int linesDuringOutage = 100000;
constexpr int kept = RemoteLogStream::defaultPendingLimit;
// AddressSanitizer keeps freed memory in quarantine and pads every allocation, so there the
// resident size tells nothing about what the queue holds; the ordinary build checks it.
#ifdef __SANITIZE_ADDRESS__
constexpr qint64 allowedGrowthKiB = std::numeric_limits<qint64>::max();
#else
constexpr qint64 allowedGrowthKiB = 40 * 1024;
#endif
// 200 MB of text in all, as UTF-16.
constexpr int longLines = 400;
constexpr int longLineCharacters = 256 * 1024;

QString lineEnding(int line)
{
    return QStringLiteral(", outage line %1\n").arg(line);
}

} // namespace

// The log server is down while a program logs 100,000 lines: the lines waiting for it stay
// bounded, and when it comes back it first hears how many were dropped, then the newest ones
// in order.
class LogServerOutageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        log4cxx::LogManager::resetConfiguration();
    }

    void linesLoggedDuringAnOutageAreBoundedAndTheDropIsReported()
    {
        const LogSettingsFile settings(QCoreApplication::applicationDirPath(),
                                       "logLevel: info\nlogServerIp: 127.0.0.1\nlogFileEnabled: false\n");
        QVERIFY(settings.isWritten());
        LogFileManager manager;
        manager.startLogging();
        // Keeps 100,000 lines off the test's own output, and the figures below in it: the
        // remote stream is what is tested.
        log4cxx::Logger::getRootLogger()->removeAppender("My Appender");
        QtMessageRouter::uninstall();
        const ProcessMemory memory(QCoreApplication::applicationPid());
        const qint64 residentBefore = memory.residentKiB();

        const ClassLogger probe("LogOutageProbe");
        for (int line = 0; line < linesDuringOutage; ++line) {
            probe.info(OMBREL_SITE, lineEnding(line).chopped(1));
            // Now and then the event loop runs, so the log stream keeps trying to reconnect.
            if (line % 1000 == 0) {
                QCoreApplication::processEvents();
            }
        }
        const qint64 residentAfter = memory.residentKiB();

        FakeLogServer server;
        QVERIFY(server.listen());
        QElapsedTimer delivery;
        delivery.start();
        const QString marker = lineEnding(linesDuringOutage - 1);
        QTRY_VERIFY_WITH_TIMEOUT(
            server.framesFrom(marker).size() >= kept + 1 && server.framesFrom(marker).last().endsWith(marker), 30000);
        const QStringList frames = server.framesFrom(marker);
        qInfo("%d lines logged while the log server was down; resident %lld KiB before, %lld KiB after, peak %lld "
              "KiB; the server got \"%s\" and %d lines in %lld ms",
              linesDuringOutage, residentBefore, residentAfter, memory.peakResidentKiB(), qPrintable(frames.first()),
              frames.size() - 1, delivery.elapsed());

        QCOMPARE(frames.size(), kept + 1);
        const QRegularExpressionMatch notice =
            QRegularExpression(
                QStringLiteral("^(\\d+) log lines were dropped while the log server was unreachable\\.$"))
                .match(frames.first());
        QVERIFY2(notice.hasMatch(), qPrintable(frames.first()));
        // Every line of the outage but the kept ones, and the few the start-up wrote before it.
        QVERIFY(notice.captured(1).toInt() >= linesDuringOutage - kept);
        QVERIFY(notice.captured(1).toInt() < linesDuringOutage - kept + 10);
        for (int i = 1; i <= kept; ++i) {
            const QString expected = lineEnding(linesDuringOutage - kept + i - 1);
            QVERIFY2(frames.at(i).endsWith(expected), qPrintable(frames.at(i)));
        }
        QVERIFY2(residentAfter - residentBefore < allowedGrowthKiB,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg(residentAfter - residentBefore)));
        manager.shutdownLogging();
    }

    void longLinesLoggedDuringAnOutageAreBoundedBySize()
    {
        const LogSettingsFile settings(QCoreApplication::applicationDirPath(),
                                       "logLevel: info\nlogServerIp: 127.0.0.1\nlogFileEnabled: false\n");
        QVERIFY(settings.isWritten());
        log4cxx::LogManager::resetConfiguration();
        LogFileManager manager;
        manager.startLogging();
        log4cxx::Logger::getRootLogger()->removeAppender("My Appender");
        QtMessageRouter::uninstall();
        const ProcessMemory memory(QCoreApplication::applicationPid());
        const qint64 residentBefore = memory.residentKiB();

        // A page's malformed frame or a service's reply is logged whole, however long.
        const ClassLogger probe("LogOutageProbe");
        const QString filler(longLineCharacters, QLatin1Char('x'));
        for (int line = 0; line < longLines; ++line) {
            probe.info(OMBREL_SITE, QStringLiteral(", long line %1 ").arg(line) + filler);
        }
        const qint64 residentAfter = memory.residentKiB();

        FakeLogServer server;
        QVERIFY(server.listen());
        const QString marker = QStringLiteral(", long line %1 ").arg(longLines - 1);
        QTRY_VERIFY_WITH_TIMEOUT(
            !server.framesFrom(marker).isEmpty() && server.framesFrom(marker).last().contains(marker), 30000);
        const QStringList frames = server.framesFrom(marker);
        qInfo("%d lines of %d characters logged while the log server was down; resident %lld KiB before, %lld KiB "
              "after; the server got \"%s\" and %d lines",
              longLines, longLineCharacters, residentBefore, residentAfter, qPrintable(frames.first()),
              frames.size() - 1);
        QVERIFY(
            frames.first().endsWith(QStringLiteral(" log lines were dropped while the log server was unreachable.")));
        QVERIFY(frames.size() > 1);
        qint64 keptCharacters = 0;
        for (const QString &frame : frames.mid(1)) {
            keptCharacters += frame.size();
        }
        QVERIFY(keptCharacters <= RemoteLogStream::pendingCharacterLimit);
        QVERIFY2(residentAfter - residentBefore < allowedGrowthKiB,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg(residentAfter - residentBefore)));
        manager.shutdownLogging();
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(LogServerOutageTest)
#include "tst_logserveroutage.moc"
