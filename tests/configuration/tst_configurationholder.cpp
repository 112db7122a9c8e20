/*
 * Tests how ConfigurationHolder builds its settings from compiled-in YAML files and from files in
 * a SettingsDirectory. A file written there replaces the compiled-in copy as a whole, even when
 * empty. Each test gets a new settings directory in init, writes the files it needs and only then
 * builds a holder, which reads the files as it is constructed. settingValue fetches a setting by a
 * short name, so table rows can list expectations as name and value pairs. The rows show that keys
 * are read in a fixed order, and that some failures end the file while others only skip a key.
 */
#include "CameraSubSystemConfiguration.h"
#include "ConfigurationHolder.h"
#include "LogCapture.h"
#include "LogSubSystemConfigurationHolder.h"
#include "LogicControlConfiguration.h"
#include "RpcSubSystemConfiguration.h"
#include "SettingsDirectory.h"
#include "SettingsFileContentLoader.h"

#include <QtTest>

#include <functional>
#include <memory>

using com::orvanta::vantix::ConfigurationHolder;

namespace {

// The settings a test can look at, by a short name.
QVariant settingValue(const ConfigurationHolder &holder, const QString &name)
{
    // Built once on first call. Each entry wraps one getter so that its result lands in a QVariant
    // QCOMPARE can check against the row's value. A name missing from the table gives an empty
    // std::function, and calling that throws std::bad_function_call.
    static const QHash<QString, std::function<QVariant(const ConfigurationHolder &)>> readers = {
        {"aiEngineUrlWithMacro",
         [](auto &h) {
             return h.logicControl().aiEngineUrlWithMacro();
         }},
        {"webSocketDebug",
         [](auto &h) {
             return h.webSocketDebug();
         }},
        {"controllerIp",
         [](auto &h) {
             return h.logicControl().controllerIp();
         }},
        {"cameraProcessLocation",
         [](auto &h) {
             // The getter returns std::string, converted here so it compares with a QString
             // expectation.
             return QString::fromStdString(h.logicControl().cameraProcessLocation());
         }},
        {"statisticsLogUrl",
         [](auto &h) {
             return h.logicControl().statisticsLogUrl();
         }},
        {"translateUrl",
         [](auto &h) {
             return h.logicControl().translateUrl();
         }},
        {"logLevel",
         [](auto &h) {
             return h.log().logLevel();
         }},
        {"logServerIp",
         [](auto &h) {
             return h.log().logServerIp();
         }},
        {"logFileEnabled",
         [](auto &h) {
             return h.log().logFileEnabled();
         }},
        {"assessStockServerIp",
         [](auto &h) {
             return h.assessStockServerIp();
         }},
        {"rabbitmqPassWord",
         [](auto &h) {
             return h.rpc().rabbitmqPassWord();
         }},
        {"rabbitmqUserName",
         [](auto &h) {
             return h.rpc().rabbitmqUserName();
         }},
        {"rabbitmqServerPort",
         [](auto &h) {
             return h.rpc().rabbitmqServerPort();
         }},
        {"rabbitmqVirtualHost",
         [](auto &h) {
             return h.rpc().rabbitmqVirtualHost();
         }},
        {"protocol",
         [](auto &h) {
             return h.protocol();
         }},
        {"logicControlIp",
         [](auto &h) {
             // The camera readers dereference camera(), so they work only for holders built with
             // face masking.
             return h.camera()->logicControlIp();
         }},
        {"cameraId",
         [](auto &h) {
             return h.camera()->cameraId();
         }},
        {"faceDetectFrequency",
         [](auto &h) {
             return h.faceDetectFrequency();
         }},
        {"faceDetector",
         [](auto &h) {
             return h.camera()->faceDetector();
         }},
        {"useOpenCv",
         [](auto &h) {
             return h.camera()->useOpenCv();
         }},
        {"serverFaceDetectUrl",
         [](auto &h) {
             return h.serverFaceDetectUrl();
         }},
        {"tarnsFaceRecognizeUrl",
         [](auto &h) {
             return h.camera()->tarnsFaceRecognizeUrl();
         }},
        {"autoStartFaceDetect",
         [](auto &h) {
             return h.camera()->autoStartFaceDetect();
         }},
    };
    return readers.value(name)(holder);
}

using Expectations = QList<QPair<QString, QVariant>>;

// Quillet's holder reads every file, the camera file too.
const ProgramFeatures quillet = ProgramFeature::FaceMasking;

} // namespace

class ConfigurationHolderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A new settings directory for each test, dropped in cleanup, so no file written by one test
    // is read by the next.
    void init() { m_settings = std::make_unique<SettingsDirectory>(); }
    void cleanup() { m_settings.reset(); }

    void compiledInFilesApplyWithoutSettingsDirectory()
    {
        // With no file written, every value comes from the compiled-in files. Several differ from
        // the record defaults the later rows expect, such as protocol ws against amqp and
        // logFileEnabled true against false.
        const ConfigurationHolder holder(quillet);
        const Expectations expected = {
            {"protocol", "ws"},
            {"rabbitmqServerPort", 5672},
            {"rabbitmqVirtualHost", "/"},
            {"assessStockServerIp", "127.0.0.1"},
            {"logLevel", "debug"},
            {"logServerIp", "127.0.0.1"},
            {"logFileEnabled", true},
            {"webSocketDebug", false},
            {"controllerIp", "127.0.0.1"},
            {"cameraProcessLocation", "local"},
            {"useOpenCv", false},
            {"faceDetector", "tarncfd"},
            {"cameraId", -1},
            {"faceDetectFrequency", 24.0f},
            {"serverFaceDetectUrl", "http://127.0.0.1:10415/api/face/Detect"},
        };
        for (const auto &[name, value] : expected) {
            QCOMPARE(settingValue(holder, name), value);
        }
    }

    void settingsFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Expectations>("expected");

        // A file that exists but is empty still replaces the compiled-in copy, so protocol is amqp
        // rather than ws.
        QTest::newRow("empty file keeps the record defaults, not the resource copy")
            << "rpcsubsystem.yml" << QByteArray()
            << Expectations{{"protocol", "amqp"}, {"rabbitmqServerPort", 5672}, {"rabbitmqUserName", "pavonine"}};
        QTest::newRow("partial file changes only its keys")
            << "rpcsubsystem.yml" << QByteArray("protocol: udp\n")
            << Expectations{{"protocol", "udp"}, {"rabbitmqUserName", "pavonine"}, {"rabbitmqVirtualHost", "/"}};
        // rabbitmqPassWord with no value keeps its default and reading stops there. protocol after
        // it stays amqp, while assessStockServerIp before it is taken.
        QTest::newRow("empty value ends the file at that key")
            << "rpcsubsystem.yml" << QByteArray("assessStockServerIp: 10.0.0.1\nrabbitmqPassWord:\nprotocol: udp\n")
            << Expectations{{"assessStockServerIp", "10.0.0.1"}, {"rabbitmqPassWord", "718032"}, {"protocol", "amqp"}};
        // A parse error discards the whole file, even the address before the bad line. logLevel,
        // which comes from another file, is untouched.
        QTest::newRow("syntax error keeps every default of the file")
            << "rpcsubsystem.yml" << QByteArray("assessStockServerIp: 10.0.0.1\nprotocol: [udp\n")
            << Expectations{{"assessStockServerIp", "127.0.0.1"}, {"protocol", "amqp"}, {"logLevel", "debug"}};
        // rabbitmqServerPort: abc cannot be converted. The three keys before it are kept, the port
        // stays 5672 and nothing after it is applied.
        QTest::newRow("conversion failure mid-file keeps what came before")
            << "rpcsubsystem.yml"
            << QByteArray("assessStockServerIp: 10.1.1.1\nrabbitmqPassWord: pw\nrabbitmqUserName: me\n"
                          "rabbitmqServerPort: abc\namqpVirtualHost: vh\nprotocol: udp\n")
            << Expectations{{"assessStockServerIp", "10.1.1.1"}, {"rabbitmqPassWord", "pw"},
                            {"rabbitmqUserName", "me"},          {"rabbitmqServerPort", 5672},
                            {"rabbitmqVirtualHost", "/"},        {"protocol", "amqp"}};
        // With both keys set, the port comes from amqpPort.
        QTest::newRow("amqpPort wins over rabbitmqServerPort")
            << "rpcsubsystem.yml" << QByteArray("rabbitmqServerPort: 1000\namqpPort: 2000\n")
            << Expectations{{"rabbitmqServerPort", 2000}};
        QTest::newRow("rabbitmqServerPort alone") << "rpcsubsystem.yml" << QByteArray("rabbitmqServerPort: 1000\n")
                                                  << Expectations{{"rabbitmqServerPort", 1000}};
        // rabbitmqServerIp is read without changing assessStockServerIp, and reading goes on to
        // protocol.
        QTest::newRow("rabbitmqServerIp changes no address")
            << "rpcsubsystem.yml" << QByteArray("rabbitmqServerIp: 10.9.9.9\nprotocol: ws\n")
            << Expectations{{"assessStockServerIp", "127.0.0.1"}, {"protocol", "ws"}};
        QTest::newRow("keys are case-sensitive")
            << "rpcsubsystem.yml" << QByteArray("Protocol: udp\nPROTOCOL: udp\n") << Expectations{{"protocol", "amqp"}};
        // A file holding one scalar instead of a mapping applies nothing.
        QTest::newRow("a scalar document has no keys")
            << "rpcsubsystem.yml" << QByteArray("just text\n") << Expectations{{"protocol", "amqp"}};
        // logFileEnabled is false here, the record default, although the compiled-in file sets it
        // true.
        QTest::newRow("logsubsystem with only logLevel")
            << "logsubsystem.yml" << QByteArray("logLevel: warn\n")
            << Expectations{{"logLevel", "warn"}, {"logServerIp", "127.0.0.1"}, {"logFileEnabled", false}};
        // Keys are read in the code's order, not the file's. aiEngineUrlWithMacro is taken, then
        // the missing webSocketDebug stops reading. controllerIp and the rest therefore keep their
        // record defaults even though the file sets them.
        QTest::newRow("logic control without webSocketDebug stops there")
            << "logiccontrolsubsystem.yml"
            << QByteArray("aiEngineUrlWithMacro: http://127.0.0.1:9999/m\ncontrollerIp: 127.0.0.1\n"
                          "statisticsLogUrl: s\ntranslateUrl: t\nsubSystemProcessLocation:\n    camera: none\n")
            << Expectations{{"aiEngineUrlWithMacro", "http://127.0.0.1:9999/m"},
                            {"webSocketDebug", false},
                            {"controllerIp", "0.0.0.0"},
                            {"cameraProcessLocation", "local"},
                            {"statisticsLogUrl", ""},
                            {"translateUrl", ""}};
        // Here aiEngineUrlWithMacro is absent without stopping anything. The later keys are read
        // whatever their place in the file.
        QTest::newRow("logic control in full")
            << "logiccontrolsubsystem.yml"
            << QByteArray("webSocketDebug: Yes\ncontrollerIp: 127.0.0.2\nsubSystemProcessLocation:\n    camera: none\n"
                          "statisticsLogUrl: s\ntranslateUrl: t\n")
            << Expectations{{"webSocketDebug", true},
                            {"controllerIp", "127.0.0.2"},
                            {"cameraProcessLocation", "none"},
                            {"statisticsLogUrl", "s"},
                            {"translateUrl", "t"}};
        // A process location map without a camera entry keeps local and stops reading, so
        // translateUrl stays empty.
        QTest::newRow("process location without camera entry ends the file")
            << "logiccontrolsubsystem.yml"
            << QByteArray("webSocketDebug: on\nsubSystemProcessLocation:\n    printer: remote\ntranslateUrl: t\n")
            << Expectations{{"webSocketDebug", true}, {"cameraProcessLocation", "local"}, {"translateUrl", ""}};
        // Only cameraId is set. The detector settings show the record defaults, which are empty
        // rather than the compiled-in values.
        QTest::newRow("camera without detector names") << "camerasubsystem.yml" << QByteArray("cameraId: 3\n")
                                                       << Expectations{{"cameraId", 3},
                                                                       {"faceDetector", ""},
                                                                       {"useOpenCv", false},
                                                                       {"serverFaceDetectUrl", ""},
                                                                       {"tarnsFaceRecognizeUrl", ""}};
        // With both keys set, the detector comes from faceDetector, and useOpenCv follows from its
        // value.
        QTest::newRow("faceDetector wins over faceDetectMode")
            << "camerasubsystem.yml" << QByteArray("faceDetectMode: tarnServer\nfaceDetector: openCv\n")
            << Expectations{{"faceDetector", "openCv"}, {"useOpenCv", true}};
        // useOpenCv needs the exact spelling openCv.
        QTest::newRow("OpenCv with a capital O is not openCv")
            << "camerasubsystem.yml" << QByteArray("faceDetector: OpenCv\n")
            << Expectations{{"faceDetector", "OpenCv"}, {"useOpenCv", false}};
        // OFF is one of the accepted boolean words and reads as false.
        QTest::newRow("camera in full")
            << "camerasubsystem.yml"
            << QByteArray("logicControlIp: 127.0.0.3\ncameraId: 2\nfaceDetectFrequency: 2.5\nfaceDetector: openCv\n"
                          "serverFaceDetectUrl: http://127.0.0.1:1/d\ntarnsFaceRecognizeUrl: http://127.0.0.1:2/r\n"
                          "autoStartFaceDetect: OFF\n")
            << Expectations{{"logicControlIp", "127.0.0.3"},
                            {"cameraId", 2},
                            {"faceDetectFrequency", 2.5f},
                            {"serverFaceDetectUrl", "http://127.0.0.1:1/d"},
                            {"tarnsFaceRecognizeUrl", "http://127.0.0.1:2/r"},
                            {"autoStartFaceDetect", false}};
    }

    void settingsFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(Expectations, expected);

        // The file must exist before the holder is built, since the holder reads its files at
        // construction.
        m_settings->write(fileName, content);
        const ConfigurationHolder holder(quillet);
        for (const auto &[name, value] : expected) {
            QCOMPARE(settingValue(holder, name), value);
        }
    }

    void booleanWords_data()
    {
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<bool>("expected");
        // Each word is tried in lower, capitalised and upper case; single letters come in both
        // cases.
        for (const char *word : {"y", "Y", "yes", "Yes", "YES", "true", "True", "TRUE", "on", "On", "ON"}) {
            QTest::newRow(word) << QByteArray(word) << true;
        }
        for (const char *word : {"n", "N", "no", "No", "NO", "false", "False", "FALSE", "off", "Off", "OFF"}) {
            QTest::newRow(word) << QByteArray(word) << false;
        }
    }

    void booleanWords()
    {
        QFETCH(QByteArray, word);
        QFETCH(bool, expected);
        m_settings->write("logsubsystem.yml", "logFileEnabled: " + word + "\n");
        // The log holder reads logsubsystem.yml on its own, without a whole ConfigurationHolder.
        QCOMPARE(LogSubSystemConfigurationHolder().logFileEnabled(), expected);
    }

    void cameraIdThatIsNotANumberIsLoggedAndSkipped()
    {
        m_settings->write("camerasubsystem.yml", "cameraId: abc\nfaceDetectFrequency: 5\nfaceDetector: openCv\n");
        const LogCapture log;
        const ConfigurationHolder holder(quillet);

        // The bad cameraId leaves 1, not the compiled-in -1. Reading goes on, so the frequency and
        // detector after it are still applied.
        QCOMPARE(holder.camera()->cameraId(), 1);
        QCOMPARE(holder.faceDetectFrequency(), 5.0f);
        QCOMPARE(holder.camera()->faceDetector(), QStringLiteral("openCv"));
        // The error is logged once, naming the function and quoting the YAML error. No
        // configuration-file warning follows, unlike the other camera failure below.
        const QStringList errors = log.linesContaining(QStringLiteral(", the value of cameraId is not right. "));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith(QStringLiteral("ERROR ConfigurationHolder ")));
        QVERIFY(errors.first().contains(QStringLiteral(", loadSettingYamlCamera, the value of cameraId is not right. "
                                                       "yaml-cpp: error at line 1")));
        QVERIFY(log.linesContaining(QStringLiteral("configuration file problem")).isEmpty());
    }

    void otherCameraFailureEndsTheFileWithAWarning()
    {
        // faceDetectFrequency: fast fails to convert. cameraId, written after it in the file, is
        // still read, because the code reads cameraId first.
        m_settings->write("camerasubsystem.yml", "faceDetector: openCv\nfaceDetectFrequency: fast\ncameraId: 4\n");
        const LogCapture log;
        const ConfigurationHolder holder(quillet);

        QCOMPARE(holder.camera()->cameraId(), 4);
        QCOMPARE(holder.camera()->faceDetector(), QStringLiteral("openCv"));
        // This failure gives a single warning rather than an error.
        const QStringList warnings = log.linesContaining(QStringLiteral(", configuration file problem: "));
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().startsWith(QStringLiteral("WARN ConfigurationHolder ")));
        QVERIFY(warnings.first().contains(QStringLiteral(", loadSettingYamlCamera, configuration file problem: ")));
        QCOMPARE(holder.camera()->serverFaceDetectUrl(), QStringLiteral("http://127.0.0.1:10415/api/face/Detect"));
    }

    void eachHolderReadsTheFilesAgain()
    {
        // Each holder reads the files when it is built, so rewriting the file between the two
        // gives each holder its own value.
        m_settings->write("rpcsubsystem.yml", "protocol: udp\n");
        const ConfigurationHolder first(quillet);
        m_settings->write("rpcsubsystem.yml", "protocol: ws\n");
        const ConfigurationHolder second(quillet);

        QCOMPARE(first.protocol(), QStringLiteral("udp"));
        QCOMPARE(second.protocol(), QStringLiteral("ws"));
    }

    void unreadableFileIsNotReplacedByTheDefault()
    {
        // A directory in the file's place exists but cannot be read as a file.
        QDir().mkpath(m_settings->path() + "rpcsubsystem.yml");
        // The unreadable file leaves the record default amqp; the compiled-in ws is not used in
        // its place.
        QCOMPARE(ConfigurationHolder(quillet).protocol(), QStringLiteral("amqp"));
    }

    void programWithoutFaceMaskingReadsNoCameraFile()
    {
        // A cameraId that would log an error if the camera file were read.
        m_settings->write("camerasubsystem.yml", "cameraId: abc\n");
        const LogCapture log;
        const ConfigurationHolder holder(ProgramFeature::UdpTransport);

        // Without face masking the holder has no camera part, and the face-detect URL it offers is
        // empty.
        QVERIFY(holder.camera() == nullptr);
        QVERIFY(holder.serverFaceDetectUrl().isEmpty());
        QVERIFY(log.linesContaining(QStringLiteral("cameraId")).isEmpty());
    }

private:
    std::unique_ptr<SettingsDirectory> m_settings;
};

QTEST_GUILESS_MAIN(ConfigurationHolderTest)
#include "tst_configurationholder.moc"
