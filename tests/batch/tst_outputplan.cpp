/*
 * Tests OutputPlan::plan, which turns pictures into one entry each: the copy's shown and absolute
 * output paths, its boxes file path, and a refusal text when the copy may not be written. Each
 * picture is given as its absolute path, its shown path and its path below the walked folder, and
 * the copy takes that last path with the new suffix. A copy is refused when it or its boxes file
 * would land on one of the input files passed in, whether by path, symbolic link or hard link, and
 * also when another picture's copy already claims its path. Every test runs in a fresh temporary
 * folder made current, so relative paths resolve inside it.
 */
#include "OutputPlan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Makes the parent folders, then creates an empty file or truncates an existing one; the result
// says only whether the file could be opened.
bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

// Where ombrel-mask puts each copy, and the copies it refuses to write because they would
// land on an input or on another copy.
class OutputPlanTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // Becoming the current folder makes relative outputs such as "masked" and "album" land
        // inside the temporary folder.
        QVERIFY(QDir::setCurrent(m_root->path()));
    }

    void laysCopiesOutAsThePicturesLie_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("shownOutput");

        QTest::newRow("suffix changed") << "beach.jpg"
                                        << "masked"
                                        << "webp"
                                        << "masked/beach.webp";
        QTest::newRow("same suffix") << "beach.webp"
                                     << "masked"
                                     << "webp"
                                     << "masked/beach.webp";
        // Subfolders below the walked folder are kept, the upper-case suffix is still replaced,
        // and the trailing slash in "out/" is not doubled.
        QTest::newRow("nested") << "2023/summer/beach.JPG"
                                << "out/"
                                << "png"
                                << "out/2023/summer/beach.png";
        // Only the last suffix is replaced: "a.b.c.jpeg" becomes "a.b.c.jpg".
        QTest::newRow("dots in the name") << "a.b.c.jpeg"
                                          << "masked"
                                          << "jpg"
                                          << "masked/a.b.c.jpg";
        // A name without a suffix gets a dot and the new suffix.
        QTest::newRow("no suffix") << "scan"
                                   << "masked"
                                   << "webp"
                                   << "masked/scan.webp";
        // The leading dot of a hidden name is kept; only the ".png" after it is replaced.
        QTest::newRow("hidden file") << ".beach.png"
                                     << "masked"
                                     << "webp"
                                     << "masked/.beach.webp";
        // An absolute output folder is used as given.
        QTest::newRow("absolute output") << "beach.jpg"
                                         << "/tmp/out"
                                         << "webp"
                                         << "/tmp/out/beach.webp";
    }

    void laysCopiesOutAsThePicturesLie()
    {
        QFETCH(QString, relative);
        QFETCH(QString, output);
        QFETCH(QString, suffix);
        QFETCH(QString, shownOutput);
        // The shown path and the relative path are the same here, so the shown output is simply
        // the output folder followed by the relative path.
        const PictureWalk::Picture picture{m_root->filePath(relative), relative, relative};

        const QList<OutputPlan::Entry> plan = OutputPlan::plan({picture}, {}, output, suffix, true);

        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan.first().shownOutput, shownOutput);
        // The absolute output is the shown output resolved against the current folder and then
        // cleaned.
        QCOMPARE(plan.first().output, QDir::cleanPath(QDir::current().absoluteFilePath(shownOutput)));
        // With boxes on, the boxes file is the copy's path with ".json" appended.
        QCOMPARE(plan.first().boxes, plan.first().output + QStringLiteral(".json"));
        QCOMPARE(plan.first().refusal, QString());
    }

    void neverWritesOverAnInput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("linked");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("output is the album")
            << "album" << QString() << "its copy would overwrite the input file album/beach.webp";
        // "./album/../album" names the album folder, so the check must compare paths in cleaned
        // form.
        QTest::newRow("output is the album, given another way")
            << "./album/../album" << QString() << "its copy would overwrite the input file album/beach.webp";
        // Here a symbolic link at the copy's place points to the input.
        QTest::newRow("copy is a link to the input") << "masked"
                                                     << "masked/beach.webp"
                                                     << "its copy would overwrite the input file masked/beach.webp";
        // The picture is a JPEG, so its copy is free, but the boxes file's path is an existing
        // input.
        QTest::newRow("boxes file is an input")
            << "album" << QString() << "its copy would overwrite the input file album/beach.webp.json";
    }

    void neverWritesOverAnInput()
    {
        QFETCH(QString, output);
        QFETCH(QString, linked);
        QFETCH(QString, refusal);
        const QString input = QStringLiteral("album/beach.webp");
        QVERIFY(touch(input));
        QStringList inputs{QFileInfo(input).absoluteFilePath()};
        // Rows whose refusal ends in ".json" are the ones about the boxes file, and only they ask
        // for boxes in the plan.
        const bool boxesRow = refusal.endsWith(QLatin1String(".json"));
        if (boxesRow) {
            // Only the boxes file is in the way: the picture is a JPEG.
            QVERIFY(QFile::rename(input, QStringLiteral("album/beach.jpg")));
            QVERIFY(touch(QStringLiteral("album/beach.webp.json")));
            inputs = QStringList{QFileInfo(QStringLiteral("album/beach.jpg")).absoluteFilePath(),
                                 QFileInfo(QStringLiteral("album/beach.webp.json")).absoluteFilePath()};
        }
        if (!linked.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(linked).path()));
            // QFile::link makes a symbolic link.
            QVERIFY(QFile::link(QFileInfo(input).absoluteFilePath(), linked));
        }
        const QString relative = boxesRow ? QStringLiteral("beach.jpg") : QStringLiteral("beach.webp");
        const PictureWalk::Picture picture{inputs.first(), QStringLiteral("album/") + relative, relative};

        const QList<OutputPlan::Entry> plan =
            OutputPlan::plan({picture}, inputs, output, QStringLiteral("webp"), boxesRow);

        QCOMPARE(plan.first().refusal, refusal);
    }

    // A hard link gives a second path to the same file, so a copy written at masked/beach.webp
    // would overwrite album/beach.jpg even though the two paths differ.
    void aHardLinkIsTheSameFile()
    {
        QVERIFY(touch(QStringLiteral("album/beach.jpg")));
        QVERIFY(QDir().mkpath(QStringLiteral("masked")));
        // ::link returns 0 when the hard link is made.
        QCOMPARE(::link("album/beach.jpg", "masked/beach.webp"), 0);
        const PictureWalk::Picture picture{QFileInfo(QStringLiteral("album/beach.jpg")).absoluteFilePath(),
                                           QStringLiteral("album/beach.jpg"), QStringLiteral("beach.jpg")};

        const QList<OutputPlan::Entry> plan =
            OutputPlan::plan({picture}, {picture.path}, QStringLiteral("masked"), QStringLiteral("webp"), false);

        QCOMPARE(plan.first().refusal, QStringLiteral("its copy would overwrite the input file masked/beach.webp"));
    }

    // The first three pictures all map to masked/beach.webp. The first keeps it, and the other two
    // are refused with the shown path of the picture that claimed it; hills.jpg does not collide
    // with anything.
    void aCopyGoesWhereAnotherGoesOnlyOnce()
    {
        const QList<PictureWalk::Picture> pictures{
            {m_root->filePath("a/beach.jpg"), QStringLiteral("a/beach.jpg"), QStringLiteral("beach.jpg")},
            {m_root->filePath("a/beach.png"), QStringLiteral("a/beach.png"), QStringLiteral("beach.png")},
            {m_root->filePath("b/beach.jpg"), QStringLiteral("b/beach.jpg"), QStringLiteral("beach.jpg")},
            {m_root->filePath("a/hills.jpg"), QStringLiteral("a/hills.jpg"), QStringLiteral("hills.jpg")},
        };

        const QList<OutputPlan::Entry> plan =
            OutputPlan::plan(pictures, {}, QStringLiteral("masked"), QStringLiteral("webp"), false);

        QCOMPARE(plan.size(), 4);
        QCOMPARE(plan.at(0).refusal, QString());
        QCOMPARE(plan.at(1).refusal, QStringLiteral("its copy would overwrite the copy of a/beach.jpg"));
        QCOMPARE(plan.at(2).refusal, QStringLiteral("its copy would overwrite the copy of a/beach.jpg"));
        QCOMPARE(plan.at(3).refusal, QString());
    }

private:
    // Replaced in every init; destroying it removes the folder and everything in it.
    std::unique_ptr<QTemporaryDir> m_root;
};

// No application object is needed, because planning runs without an event loop.
QTEST_APPLESS_MAIN(OutputPlanTest)
#include "tst_outputplan.moc"
