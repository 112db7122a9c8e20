/*
 * Tests ClassLogger's trace line format and its level filtering, using a CapturedLog. Data rows
 * drive both a pure formatting check and a per-level check that the same line is written under the
 * logger's name. A last test raises the root level to WARN and checks that an INFO line is
 * dropped.
 */
#include "CapturedLog.h"
#include "ClassLogger.h"

#include <QtTest>

#include <log4cxx/level.h>

class TestClassLogger : public QObject {
    Q_OBJECT

private slots:
    void traceLineJoinsSiteAndMessage_data();
    void traceLineJoinsSiteAndMessage();
    void eachLevelWritesTheTraceLine_data();
    void eachLevelWritesTheTraceLine();
    void linesBelowTheLevelAreNotWritten();
};

void TestClassLogger::traceLineJoinsSiteAndMessage_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    // Each message carries its own leading comma and space. traceLine joins file, line and
    // function with ", " and appends the message directly, so "/src/a/Camera.cpp", 12, "open" and
    // ", here." give "/src/a/Camera.cpp, 12, open, here.".
    QTest::newRow("reached") << QByteArray("/src/a/Camera.cpp") << 12 << QByteArray("open") << QStringLiteral(", here.")
                             << QStringLiteral("/src/a/Camera.cpp, 12, open, here.");
    QTest::newRow("labelled value") << QByteArray("Loader.cpp") << 7 << QByteArray("loadSettingYamlCamera")
                                    << QStringLiteral(", configuration file problem: bad key")
                                    << QStringLiteral(
                                           "Loader.cpp, 7, loadSettingYamlCamera, configuration file problem: bad key");
    // This row checks that a UTF-8 message comes out unchanged.
    QTest::newRow("non-ASCII message") << QByteArray("b.cpp") << 1 << QByteArray("f") << QStringLiteral(", größe")
                                       << QStringLiteral("b.cpp, 1, f, größe");
}

void TestClassLogger::traceLineJoinsSiteAndMessage()
{
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QByteArray, function);
    QFETCH(QString, message);
    QFETCH(QString, expected);

    // The byte arrays live until the comparison, so the pointers taken from them stay valid while
    // the site is used.
    const TraceSite site{file.constData(), line, function.constData()};
    QCOMPARE(ClassLogger::traceLine(site, message), expected);
}

void TestClassLogger::eachLevelWritesTheTraceLine_data()
{
    QTest::addColumn<QString>("level");
    QTest::newRow("trace") << QStringLiteral("TRACE");
    QTest::newRow("debug") << QStringLiteral("DEBUG");
    QTest::newRow("info") << QStringLiteral("INFO");
    QTest::newRow("warn") << QStringLiteral("WARN");
    QTest::newRow("error") << QStringLiteral("ERROR");
}

void TestClassLogger::eachLevelWritesTheTraceLine()
{
    QFETCH(QString, level);
    // The pattern gives level, logger name and message, so each captured line reads "<LEVEL>
    // CameraProbe <trace line>".
    CapturedLog log("%p %c %m");
    const ClassLogger logger("CameraProbe");

    // The site is taken once and reused, so the expected line can name the same line number.
    const TraceSite site = OMBREL_SITE;
    const QString message = QStringLiteral(", here.");
    if (level == QLatin1String("TRACE")) {
        logger.trace(site, message);
    } else if (level == QLatin1String("DEBUG")) {
        logger.debug(site, message);
    } else if (level == QLatin1String("INFO")) {
        logger.info(site, message);
    } else if (level == QLatin1String("WARN")) {
        logger.warn(site, message);
    } else {
        logger.error(site, message);
    }

    // For the TRACE row this builds "TRACE CameraProbe <this file>, <site.line>, <this function>,
    // here.". The file and function must match what OMBREL_SITE recorded at this call site.
    const QString expected = QStringLiteral("%1 CameraProbe %2, %3, %4, here.")
                                 .arg(level, QString::fromUtf8(__FILE__))
                                 .arg(site.line)
                                 .arg(QString::fromUtf8(__func__));
    QCOMPARE(log.lines(), QStringList{expected});
}

void TestClassLogger::linesBelowTheLevelAreNotWritten()
{
    CapturedLog log("%p %m");
    // The level is raised to WARN after the capture is created, so INFO falls below the threshold.
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getWarn());
    const ClassLogger logger("CameraProbe");

    logger.info(OMBREL_SITE, QStringLiteral(", hidden"));
    logger.warn(OMBREL_SITE, QStringLiteral(", shown"));

    // Exactly one line proves that the INFO call was dropped, not merely that the WARN line
    // arrived.
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().endsWith(QStringLiteral(", shown")));
}

QTEST_GUILESS_MAIN(TestClassLogger)
#include "tst_classlogger.moc"
