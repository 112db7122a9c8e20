/*
 * Checks how PictureWalk turns the paths it is given into pictures, skipped files and missing
 * paths. Each test runs inside a fresh temporary folder that init makes the current directory and
 * fills with the TestAlbum layout, so relative names such as album resolve there. The data-driven
 * cases cover three things: the folder below which copies are placed, how a file is judged a
 * picture, and when the output folder of an earlier run is left out of the walk.
 */
#include "PictureWalk.h"
#include "TestAlbum.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// What ombrel-mask finds in the paths it is given: pictures by name or by content, other files
// skipped, the output folder of an earlier run left alone, paths that name nothing told.
class PictureWalkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A new temporary folder for each test. Resetting the old pointer deletes the previous
        // folder, so files one test adds never reach the next.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // Made current so that relative names such as album and trip resolve inside the temporary
        // folder.
        QVERIFY(QDir::setCurrent(m_root->path()));
        QVERIFY(TestAlbum::write(QStringLiteral("album")));
    }

    void walksFoldersInNameOrder()
    {
        const PictureWalk walk({QStringLiteral("album")}, QStringLiteral("masked"));

        QStringList shown;
        QStringList relative;
        for (const PictureWalk::Picture &picture : walk.pictures()) {
            shown.append(picture.shown);
            relative.append(picture.relative);
            // path is absolute: the current folder joined with the shown path.
            QCOMPARE(picture.path, QDir(m_root->path()).filePath(picture.shown));
        }
        QStringList expected;
        for (const TestAlbum::Photo &photo : TestAlbum::photos()) {
            expected.append(photo.relative);
        }
        // The damaged picture comes second in name order and still counts as a picture, by its
        // name alone.
        expected.insert(1, TestAlbum::damaged());
        QCOMPARE(relative, expected);
        for (QString &path : expected) {
            path.prepend(QStringLiteral("album/"));
        }
        QCOMPARE(shown, expected);
        QCOMPARE(walk.skipped(), QStringList{QStringLiteral("album/notes.txt")});
        // files() also holds the skipped text file, hence one more entry than the pictures.
        QCOMPARE(walk.files().size(), expected.size() + 1);
        QVERIFY(walk.missing().isEmpty());
    }

    void takesPathsAsGiven()
    {
        // Paths are walked in the order given, the single picture before the folder's contents.
        // The leading ./ and the trailing slash are dropped from the shown path.
        const PictureWalk walk({QStringLiteral("album/beach.jpg"), QStringLiteral("./album/2023/"),
                                QStringLiteral("album/notes.txt"), QStringLiteral("nowhere")},
                               QStringLiteral("masked"));

        QStringList shown;
        QStringList relative;
        for (const PictureWalk::Picture &picture : walk.pictures()) {
            shown.append(picture.shown);
            relative.append(picture.relative);
        }
        QCOMPARE(shown, (QStringList{"album/beach.jpg", "album/2023/party.webp", "album/2023/torn.jpg",
                                     "album/2023/upright.jpg"}));
        // Relative paths lie below album, the folder common to the paths found. The missing
        // nowhere takes no part, or they would all start with album/.
        QCOMPARE(relative, (QStringList{"beach.jpg", "2023/party.webp", "2023/torn.jpg", "2023/upright.jpg"}));
        QCOMPARE(walk.skipped(), QStringList{QStringLiteral("album/notes.txt")});
        // A path naming nothing yields one missing entry with a reason rather than an error.
        QCOMPARE(walk.missing().size(), 1);
        QCOMPARE(walk.missing().first().shown, QStringLiteral("nowhere"));
        QCOMPARE(walk.missing().first().reason, QStringLiteral("no such file or folder"));
    }

    // Copies keep the layout below the deepest folder that holds every path given, so that
    // two folders with pictures of the same name do not collide.
    void placesCopiesBelowTheCommonFolder_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("relative");

        // A single folder is its own common folder, so its files keep only their names.
        QTest::newRow("one folder") << QStringList{"album/2023"}
                                    << QStringList{"party.webp", "torn.jpg", "upright.jpg"};
        QTest::newRow("two pictures of one folder")
            << QStringList{"album/beach.jpg", "album/hills.jpg"} << QStringList{"beach.jpg", "hills.jpg"};
        // With trip/party.webp beside album/2023/party.webp, the common folder is the test root,
        // so the two copies of the same name stay apart.
        QTest::newRow("two folders side by side")
            << QStringList{"album/2023", "trip"}
            << QStringList{"album/2023/party.webp", "album/2023/torn.jpg", "album/2023/upright.jpg", "trip/party.webp"};
        // The same folder given three ways, plus a picture inside it, still yields each picture
        // once.
        QTest::newRow("a folder and a picture in it, given twice")
            << QStringList{"album/2023", "album/2023/party.webp", "./album/2023/"}
            << QStringList{"party.webp", "torn.jpg", "upright.jpg"};
    }

    void placesCopiesBelowTheCommonFolder()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, relative);
        // Made for every row, but only the side-by-side row walks it.
        QVERIFY(QDir().mkpath(QStringLiteral("trip")));
        QVERIFY(QFile::copy(QStringLiteral("album/2023/party.webp"), QStringLiteral("trip/party.webp")));

        const PictureWalk walk(given, QStringLiteral("masked"));

        QStringList placed;
        for (const PictureWalk::Picture &picture : walk.pictures()) {
            placed.append(picture.relative);
        }
        QCOMPARE(placed, relative);
    }

    void picturesAreKnownByNameOrContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("picture");

        // A picture suffix is enough even when the content cannot be decoded.
        QTest::newRow("damaged JPEG") << "torn.jpg" << QByteArray("not a picture at all") << true;
        QTest::newRow("suffix in capitals") << "SCAN.TIFF" << QByteArray("II*") << true;
        // Without a picture suffix the content decides, even over a .txt suffix.
        QTest::newRow("PNG without a suffix") << "scan" << pngBytes() << true;
        QTest::newRow("PNG named as text") << "scan.txt" << pngBytes() << true;
        QTest::newRow("text") << "notes.txt" << QByteArray("bring the tripod") << false;
        // No suffix and no content leave nothing to go on, so this is not a picture.
        QTest::newRow("empty file") << "empty" << QByteArray() << false;
    }

    void picturesAreKnownByNameOrContent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, picture);
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        QCOMPARE(PictureWalk::isPicture(name), picture);
    }

    void leavesTheOutputFolderInsideAFolderGiven_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("pictures");

        // The TestAlbum photos plus the damaged picture.
        const int album = TestAlbum::photos().size() + 1;
        // The copy left at output/beach.webp counts only when the walk reaches it. An output
        // folder strictly inside the given folder is left out, as masked inside . shows. When the
        // output is the given folder itself, the folder is walked as usual.
        QTest::newRow("output inside the album") << "album"
                                                 << "album/masked" << album;
        QTest::newRow("output inside, given as .") << "."
                                                   << "masked" << album;
        QTest::newRow("output is the album") << "album"
                                             << "album" << album + 1;
        QTest::newRow("output beside the album") << "album"
                                                 << "masked" << album;
        QTest::newRow("output above the album") << "album"
                                                << "." << album;
    }

    void leavesTheOutputFolderInsideAFolderGiven()
    {
        QFETCH(QString, given);
        QFETCH(QString, output);
        QFETCH(int, pictures);
        // A copy from an earlier run in the output folder, and one in the album.
        QVERIFY(QDir().mkpath(output));
        // The .webp suffix makes the copy a picture by name, so it is counted wherever it is
        // walked.
        QVERIFY(QFile::copy(QStringLiteral("album/beach.jpg"), output + QStringLiteral("/beach.webp")));

        const PictureWalk walk({given}, output);

        QCOMPARE(walk.pictures().size(), pictures);
    }

private:
    static QByteArray pngBytes()
    {
        // A 4 by 4 red image encoded as PNG in memory, giving real PNG bytes for the rows whose
        // names do not help.
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return bytes;
    }

    std::unique_ptr<QTemporaryDir> m_root;
};

QTEST_MAIN(PictureWalkTest)
#include "tst_picturewalk.moc"
