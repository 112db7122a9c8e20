/*
 * Tests BuiltinPhotoSaver copying a photo from the Qt resources into DCIM/Hollowmere under the
 * generic data location. HOME and XDG_DATA_HOME point into a temporary folder, and init() wipes
 * the data folder before each test so no earlier copy remains. Debug messages are captured by a
 * handler installed in init() and removed in cleanup(). The tests check that a copy is made once,
 * that an existing file blocks the copy, that each attempt is logged, and that bad sources or an
 * unusable data location give false.
 */
#include "BuiltinPhotoSaver.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString photoUrl = QStringLiteral("qrc:/Orrery.20190729.080241.791.1080.1.jpg");
const QString photoResource = QStringLiteral(":/Orrery.20190729.080241.791.1080.1.jpg");

QStringList debugMessages;

void keepDebugMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only debug messages are kept; messages of every other type are dropped instead of being
    // passed on.
    if (type == QtDebugMsg) {
        debugMessages.append(message);
    }
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so a missing copy never equals the
    // resource content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The photo copy, with HOME and the data location in a temporary folder.
class BuiltinPhotoSaverTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
        // This confirms that QStandardPaths follows the changed environment before any test relies
        // on it.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), dataHome());
        QVERIFY(QFile::exists(photoResource));
    }

    void init()
    {
        QVERIFY(QDir(dataHome()).removeRecursively());
        debugMessages.clear();
        // The previous handler is kept so that cleanup() can put it back.
        m_previousHandler = qInstallMessageHandler(keepDebugMessage);
    }

    void cleanup()
    {
        qInstallMessageHandler(m_previousHandler);
        // One row of refusedCopiesAreFalse points XDG_DATA_HOME at a plain file, so the variable
        // is set back after every test.
        qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    }

    void copiesOnceAndAgainAfterDeletion()
    {
        const QString target = dataHome() + QStringLiteral("/DCIM/Hollowmere/Orrery.20190729.080241.791.1080.1.jpg");
        QCOMPARE(BuiltinPhotoSaver::targetDirectory(), dataHome() + QStringLiteral("/DCIM/Hollowmere/"));
        const BuiltinPhotoSaver saver;

        QVERIFY(saver.savePhoto(photoUrl));
        QCOMPARE(contentOf(target), contentOf(photoResource));
        // The copy must be writable by its owner.
        QVERIFY(QFile::permissions(target) & QFileDevice::WriteOwner);

        // While the copy exists, a second save is refused and leaves the file as it was. Once the
        // copy is removed, saving works again.
        QVERIFY(!saver.savePhoto(photoUrl));
        QCOMPARE(contentOf(target), contentOf(photoResource));

        QVERIFY(QFile::remove(target));
        QVERIFY(saver.savePhoto(photoUrl));
        QCOMPARE(contentOf(target), contentOf(photoResource));
    }

    void neverReplacesTheUsersFile()
    {
        const QString target =
            BuiltinPhotoSaver::targetDirectory() + QStringLiteral("Orrery.20190729.080241.791.1080.1.jpg");
        QVERIFY(QDir().mkpath(BuiltinPhotoSaver::targetDirectory()));
        QFile mine(target);
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("the user's own picture");
        mine.close();

        // The user's file already has the target name, so the save must report false and leave its
        // bytes untouched.
        QVERIFY(!BuiltinPhotoSaver().savePhoto(photoUrl));
        QCOMPARE(contentOf(target), QByteArray("the user's own picture"));
    }

    void logsEachAttempt()
    {
        const BuiltinPhotoSaver saver;
        saver.savePhoto(photoUrl);
        saver.savePhoto(photoUrl);

        // Two attempts are expected to produce exactly one debug line each: true for the first
        // copy and false for the refused second one.
        QCOMPARE(debugMessages.size(), 2);
        const QString target =
            BuiltinPhotoSaver::targetDirectory() + QStringLiteral("Orrery.20190729.080241.791.1080.1.jpg");
        const QString size = QString::number(QFileInfo(photoResource).size());
        const QStringList results = {QStringLiteral("true"), QStringLiteral("false")};
        for (int i = 0; i < 2; ++i) {
            // The pattern accepts any path before the source file name and any line number, and it
            // escapes the file paths. The size is the resource's byte count.
            const QRegularExpression expected(
                QStringLiteral("^\\S*BuiltinPhotoSaver\\.cpp \\d+ savePhotoQrc , copy reuslt:  %1 , target full file "
                               "name:  %2 , source file name:  %3 , source file size:  %4$")
                    .arg(results.at(i), QRegularExpression::escape(target), QRegularExpression::escape(photoResource),
                         size));
            QVERIFY2(expected.match(debugMessages.at(i)).hasMatch(), qPrintable(debugMessages.at(i)));
        }
    }

    void refusedCopiesAreFalse_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("dataHomeIsAFile");
        QTest::newRow("not a resource URL") << "file:///etc/hostname" << false;
        QTest::newRow("missing resource") << "qrc:/no-such-photo.jpg" << false;
        // A plain file at the data location means the target folder cannot be created under it.
        QTest::newRow("data location is a file") << photoUrl << true;
    }

    void refusedCopiesAreFalse()
    {
        QFETCH(QString, url);
        QFETCH(bool, dataHomeIsAFile);
        if (dataHomeIsAFile) {
            const QString file = m_home.path() + QStringLiteral("/plain-file");
            QFile plain(file);
            QVERIFY(plain.open(QIODevice::WriteOnly));
            qputenv("XDG_DATA_HOME", file.toLocal8Bit());
        }

        QVERIFY(!BuiltinPhotoSaver().savePhoto(url));
        // targetDirectory() is read after the environment change, so the check looks where that
        // save would have written.
        QVERIFY(!QFile::exists(BuiltinPhotoSaver::targetDirectory() + QUrl(url).fileName()));
    }

private:
    QString dataHome() const { return m_home.path() + QStringLiteral("/.local/share"); }

    QTemporaryDir m_home;
    QtMessageHandler m_previousHandler = nullptr;
};

QTEST_MAIN(BuiltinPhotoSaverTest)
#include "tst_builtinphotosaver.moc"
