/*
 * Runs every stored input of every fuzz target through its harness, one data-driven row per input.
 * initTestCase fills a table from folder name to harness. storedInputPasses_data lists the seed
 * and regression files of each folder. storedInputPasses reads one file and hands its bytes to
 * that folder's harness, whose non-empty answer is the failure message. The folder names in the
 * table and in the data function must match.
 */
#include "AssessRequestHarness.h"
#include "BridgeFrameHarness.h"
#include "FaceDetectHarness.h"
#include "FaceReplyHarness.h"
#include "FixEffectJsonHarness.h"
#include "OnnxModelHarness.h"
#include "ResponseHarness.h"
#include "SellOutRequestHarness.h"
#include "SettingsFileHarness.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Harness = std::function<QString(const QByteArray &)>;

template <typename Target> Harness harness()
{
    // Made once and shared by every copy of the returned function, so one target instance serves
    // all of that target's inputs.
    auto target = std::make_shared<Target>();
    return [target](const QByteArray &input) {
        return target->run(input);
    };
}

// Stored inputs of one fuzz target: the seeds it starts from and every input that once made
// it fail.
QFileInfoList storedInputs(const QString &folder)
{
    QFileInfoList inputs;
    // Seeds come before regressions, each set sorted by file name; a missing folder adds nothing.
    for (const QString &kind : {QStringLiteral("seeds"), QStringLiteral("regressions")}) {
        inputs += QDir(QStringLiteral(OMBREL_FUZZ_DIR "/") + folder + QLatin1Char('/') + kind)
                      .entryInfoList(QDir::Files, QDir::Name);
    }
    return inputs;
}

} // namespace

// Every stored input of every fuzz target, through the same harness the fuzzer runs, in the
// ordinary and the sanitized build: what once crashed or broke a rule stays fixed.
class FuzzCorporaTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The keys are the corpus folder names that storedInputPasses_data walks, and each row
        // looks its harness up by them.
        m_harnesses.insert(QStringLiteral("bridge"), harness<BridgeFrameHarness>());
        m_harnesses.insert(QStringLiteral("settings"), harness<SettingsFileHarness>());
        m_harnesses.insert(QStringLiteral("facereply"), harness<FaceReplyHarness>());
        m_harnesses.insert(QStringLiteral("fixeffect"), harness<FixEffectJsonHarness>());
        m_harnesses.insert(QStringLiteral("selloutrequest"), harness<SellOutRequestHarness>());
        m_harnesses.insert(QStringLiteral("rpc"), harness<ResponseHarness>());
        m_harnesses.insert(QStringLiteral("assessd"), harness<AssessRequestHarness>());
        m_harnesses.insert(QStringLiteral("facedetect"), harness<FaceDetectHarness>());
        m_harnesses.insert(QStringLiteral("onnxmodel"), harness<OnnxModelHarness>());
    }

    void cleanupTestCase()
    {
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/etc")).removeRecursively();
    }

    void storedInputPasses_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        for (const QString &folder :
             {QStringLiteral("bridge"), QStringLiteral("settings"), QStringLiteral("facereply"),
              QStringLiteral("fixeffect"), QStringLiteral("selloutrequest"), QStringLiteral("rpc"),
              QStringLiteral("assessd"), QStringLiteral("facedetect"), QStringLiteral("onnxmodel")}) {
            const QFileInfoList inputs = storedInputs(folder);
            // A target with no stored inputs at all fails here rather than quietly contributing no
            // rows.
            QVERIFY2(!inputs.isEmpty(), qPrintable(folder));
            for (const QFileInfo &input : inputs) {
                // Each row is named folder/file, so a failing input can be found from its row name
                // alone.
                QTest::newRow(qPrintable(folder + QLatin1Char('/') + input.fileName())) << folder << input.filePath();
            }
        }
    }

    void storedInputPasses()
    {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole file goes in as one input; an empty string back means it passed.
        const QString failure = m_harnesses.value(folder)(file.readAll());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

private:
    QHash<QString, Harness> m_harnesses;
};

QTEST_GUILESS_MAIN(FuzzCorporaTest)
#include "tst_fuzzcorpora.moc"
