/*
 * Copies a "qrc:" resource into a DCIM folder under the generic data location. The copy keeps the
 * resource's file name and is made writable. An existing file is left alone, and the call then
 * returns false.
 */
#include "BuiltinPhotoSaver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

BuiltinPhotoSaver::BuiltinPhotoSaver(QObject *parent)
    : QObject(parent)
{
}

QString BuiltinPhotoSaver::targetDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QCoreApplication::translate("HoarLogic", "/DCIM/Hollowmere/");
}

bool BuiltinPhotoSaver::savePhoto(const QString &resourceUrl) const
{
    // The folder is made even when the URL is then rejected.
    QDir().mkpath(targetDirectory());
    const QUrl url(resourceUrl);
    if (url.scheme() != QLatin1String("qrc")) {
        return false;
    }
    // The name is fully decoded, so "a%20b.jpg" is saved as "a b.jpg".
    return copyResource(resourceUrl, url.fileName(QUrl::FullyDecoded));
}

bool BuiltinPhotoSaver::copyResource(const QString &resourceUrl, const QString &fileName) const
{
    // Dropping "qrc" leaves the resource path QFile reads: "qrc:/p/a.jpg" becomes ":/p/a.jpg".
    const QString source = resourceUrl.mid(3);
    const QString target = targetDirectory() + fileName;
    // QFile::copy never replaces an existing file.
    const bool copied = QFile::copy(source, target);
    if (copied) {
        // Resource files are read-only; the user's copy should be an ordinary file.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    }
    qDebug().noquote() << __FILE__ << __LINE__ << "savePhotoQrc"
                       << ", copy reuslt: " << copied << ", target full file name: " << target
                       << ", source file name: " << source << ", source file size: " << QFile(source).size();
    return copied;
}
