#pragma once

#include <QObject>
#include <QString>

// Copies the photo compiled into the program's resources to the user's DCIM folder, once:
// an existing copy is never replaced.
class BuiltinPhotoSaver : public QObject {
    Q_OBJECT
public:
    explicit BuiltinPhotoSaver(QObject *parent = nullptr);

    // resourceUrl is a "qrc:/..." URL; true when the photo was copied now.
    bool savePhoto(const QString &resourceUrl) const;
    static QString targetDirectory();

private:
    bool copyResource(const QString &resourceUrl, const QString &fileName) const;
};
