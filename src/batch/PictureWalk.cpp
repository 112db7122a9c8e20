/*
 * Builds every list a batch works from in a single pass inside the constructor. Each path given is
 * either walked or added; add records every file once in m_files and sorts it into pictures or
 * skipped. placeBelowCommonFolder then fills in each picture's relative path from m_bases, the
 * folders recorded along the way. The output folder is made absolute first, because walkFolder
 * compares it against each folder it walks.
 */
#include "PictureWalk.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <algorithm>

namespace {

const QSet<QString> &pictureSuffixes()
{
    // Built once from the formats Qt reports, lower-cased, so that the suffix test ignores case.
    static const QSet<QString> suffixes = [] {
        QSet<QString> names;
        for (const QByteArray &format : QImageReader::supportedImageFormats()) {
            names.insert(QString::fromLatin1(format).toLower());
        }
        return names;
    }();
    return suffixes;
}

QString joined(const QString &folder, const QString &below)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + below);
}

// The deepest folder that holds every one of folders, all absolute and clean.
QString commonFolder(const QStringList &folders)
{
    // Example: /p/a/x and /p/b split into ["", p, a, x] and ["", p, b]; two parts are shared,
    // giving /p. Folders that share only the root join to an empty string, hence the "/". folders
    // must not be empty, since first() is taken.
    QStringList common = folders.first().split(QLatin1Char('/'));
    for (const QString &folder : folders) {
        const QStringList parts = folder.split(QLatin1Char('/'));
        int shared = 0;
        while (shared < common.size() && shared < parts.size() && common.at(shared) == parts.at(shared)) {
            ++shared;
        }
        common = common.mid(0, shared);
    }
    const QString joinedParts = common.join(QLatin1Char('/'));
    return joinedParts.isEmpty() ? QStringLiteral("/") : joinedParts;
}

// With one slash at its end, so that a prefix is a whole folder.
QString asFolder(const QString &path)
{
    // Example: /out gives /out/, so /outside/x.jpg does not count as lying below it; / stays /.
    const QString clean = QDir::cleanPath(path);
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

} // namespace

PictureWalk::PictureWalk(const QStringList &paths, const QString &outputDirectory)
    : m_outputDirectory(QFileInfo(outputDirectory).absoluteFilePath())
{
    for (const QString &given : paths) {
        const QFileInfo info(given);
        if (info.isDir()) {
            m_bases.append(QDir::cleanPath(info.absoluteFilePath()));
            walkFolder(given);
        } else if (info.isFile()) {
            m_bases.append(QDir::cleanPath(info.absolutePath()));
            add(QDir::cleanPath(info.absoluteFilePath()), given);
        } else {
            // A broken link, or a path that exists but is neither a file nor a folder, is reported
            // as "not a file or folder".
            m_missing.append({given, info.exists() || info.isSymLink() ? QStringLiteral("not a file or folder")
                                                                       : QStringLiteral("no such file or folder")});
        }
    }
    placeBelowCommonFolder();
}

bool PictureWalk::isPicture(const QString &path)
{
    // The suffix test reads nothing; only when it fails is the content read to detect a format.
    return pictureSuffixes().contains(QFileInfo(path).suffix().toLower()) || !QImageReader::imageFormat(path).isEmpty();
}

void PictureWalk::walkFolder(const QString &given)
{
    const QDir folder(QDir::cleanPath(QFileInfo(given).absoluteFilePath()));
    const QString output = asFolder(m_outputDirectory);
    const QString walked = asFolder(folder.absolutePath());
    // Only an output folder strictly below the walked one is left out; when the two are the same
    // folder, the walk takes everything in it.
    const bool outputInside = output.startsWith(walked) && output != walked;
    QStringList below;
    QDirIterator files(folder.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!outputInside || !path.startsWith(output)) {
            below.append(folder.relativeFilePath(path));
        }
    }
    // Sorting the relative paths, case-sensitively, puts each folder's files in name order before
    // any of them is added.
    std::sort(below.begin(), below.end());
    for (const QString &relative : qAsConst(below)) {
        add(folder.absoluteFilePath(relative), joined(given, relative));
    }
}

void PictureWalk::add(const QString &path, const QString &shown)
{
    // Duplicates are matched on the clean absolute path; the first reach keeps its shown name.
    if (m_seen.contains(path)) {
        return;
    }
    m_seen.insert(path);
    m_files.append(path);
    if (isPicture(path)) {
        m_pictures.append({path, shown, QString()});
    } else {
        m_skipped.append(shown);
    }
}

void PictureWalk::placeBelowCommonFolder()
{
    if (m_bases.isEmpty()) {
        return;
    }
    const QDir common(commonFolder(m_bases));
    for (Picture &picture : m_pictures) {
        picture.relative = common.relativeFilePath(picture.path);
    }
}
