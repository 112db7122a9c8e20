/*
 * Decides, for each picture, where its masked copy and its optional boxes file will be written,
 * and refuses pictures whose copy would overwrite an input file or another picture's copy. Inputs
 * are compared by device and inode, so a different path or a link to the same file is still
 * recognised. Copies are compared by their cleaned absolute path. Every picture gets an entry,
 * refused or not, in the order given, and the first picture to claim an output keeps it.
 */
#include "OutputPlan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sys/stat.h>

namespace {

// A file as the system knows it, whatever path or link leads to it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &other) const { return device == other.device && inode == other.inode; }
};

uint qHash(const FileIdentity &file, uint seed = 0)
{
    // Hashes the same two fields that operator== compares, so equal identities hash alike.
    return ::qHash(quint64(file.inode), seed) ^ ::qHash(quint64(file.device), seed);
}

// False when nothing is there.
bool identityOf(const QString &path, FileIdentity &identity)
{
    struct stat status {};
    // stat follows links, so a link and the file it points to have the same identity.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return false;
    }
    identity = {status.st_dev, status.st_ino};
    return true;
}

// The path with its suffix changed, or added when it has none.
QString withSuffix(const QString &relative, const QString &suffix)
{
    const QFileInfo file(relative);
    const QString name = file.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts, and a leading dot is part of the name: "album/a.tar.gz" becomes
    // "album/a.tar.webp", ".hidden" becomes ".hidden.webp", and "a" becomes "a.webp".
    const QString base = dot > 0 ? name.left(dot) : name;
    // For a bare name, QFileInfo gives "." as its folder; leaving it out makes "a.jpg" give
    // "a.webp" rather than "./a.webp".
    const QString folder = file.path() == QLatin1String(".") ? QString() : file.path() + QLatin1Char('/');
    return folder + base + QLatin1Char('.') + suffix;
}

class InputFiles {
public:
    explicit InputFiles(const QStringList &paths)
    {
        for (const QString &path : paths) {
            FileIdentity identity;
            // Inputs that do not exist at this point are left out.
            if (identityOf(path, identity)) {
                m_files.insert(identity);
            }
        }
    }

    bool contains(const QString &path) const
    {
        FileIdentity identity;
        // A path that does not exist yet cannot be an input, so copies still to be created always
        // pass.
        return identityOf(path, identity) && m_files.contains(identity);
    }

private:
    QSet<FileIdentity> m_files;
};

} // namespace

QString OutputPlan::boxesPathOf(const QString &output)
{
    return output + QStringLiteral(".json");
}

QList<OutputPlan::Entry> OutputPlan::plan(const QList<PictureWalk::Picture> &pictures, const QStringList &inputs,
                                          const QString &outputDirectory, const QString &suffix, bool boxes)
{
    const InputFiles inputFiles(inputs);
    const QDir folder(outputDirectory);
    QHash<QString, QString> takenBy;
    QList<Entry> entries;
    for (const PictureWalk::Picture &picture : pictures) {
        Entry entry{picture, {}, {}, {}, {}};
        const QString relative = withSuffix(picture.relative, suffix);
        // Absolute and cleaned, so different spellings of the same folder give one key in takenBy.
        entry.output = QDir::cleanPath(folder.absoluteFilePath(relative));
        entry.boxes = boxes ? boxesPathOf(entry.output) : QString();
        entry.shownOutput = QDir::cleanPath(outputDirectory + QLatin1Char('/') + relative);
        // The copy is checked before its boxes file; the refusal names whichever would be
        // overwritten, in the form shown to the user.
        const QString overwritten = inputFiles.contains(entry.output)           ? entry.shownOutput
                                    : boxes && inputFiles.contains(entry.boxes) ? boxesPathOf(entry.shownOutput)
                                                                                : QString();
        if (!overwritten.isEmpty()) {
            entry.refusal = QStringLiteral("its copy would overwrite the input file ") + overwritten;
        } else if (takenBy.contains(entry.output)) {
            entry.refusal = QStringLiteral("its copy would overwrite the copy of ") + takenBy.value(entry.output);
        } else {
            takenBy.insert(entry.output, picture.shown);
        }
        entries.append(entry);
    }
    return entries;
}
