#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The files that the paths on the command line name: pictures given themselves and every file
// below the folders given, in the order given and each folder's files in name order; a file
// reached twice is taken once.
//
// Copies keep the layout below the deepest folder that holds every path given: one folder's
// contents go straight below the output folder, while two folders side by side each keep their
// name there, so that their pictures of the same name do not collide.
//
// A file is a picture when its suffix is one that Qt reads or, whatever its name, its content
// is: a damaged photo called .jpg stays a picture (and fails to mask), a text file is skipped.
// The output folder is not walked when it lies inside a folder given, so that the copies of
// an earlier run are not masked again.
class PictureWalk {
public:
    struct Picture {
        // Absolute.
        QString path;
        // As the user knows it: the path given, then the way down from it.
        QString shown;
        // Where its copy goes below the output folder: the way down from the deepest folder
        // that holds every path given.
        QString relative;
    };
    struct Missing {
        QString shown;
        QString reason;
    };

    PictureWalk(const QStringList &paths, const QString &outputDirectory);

    QList<Picture> pictures() const { return m_pictures; }
    // Files that are not pictures, as shown.
    QStringList skipped() const { return m_skipped; }
    // Paths given that name nothing that can be read.
    QList<Missing> missing() const { return m_missing; }
    // Every file met, pictures or not, absolute: none of them is ever written over.
    QStringList files() const { return m_files; }

    static bool isPicture(const QString &path);

private:
    void walkFolder(const QString &given);
    void add(const QString &path, const QString &shown);
    void placeBelowCommonFolder();

    QString m_outputDirectory;
    // Absolute: each folder given, and the folder of each file given.
    QStringList m_bases;
    QList<Picture> m_pictures;
    QStringList m_skipped;
    QList<Missing> m_missing;
    QStringList m_files;
    QSet<QString> m_seen;
};
