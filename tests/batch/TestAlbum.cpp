/*
 * Builds a small picture album on disk for the batch masking tests and checks the masked copies
 * against it. Every picture is one flat colour, so a check needs only a few pixels: a white pixel
 * at the centre of each face box, and the original colour near the top right corner. The fake face
 * service answers by picture size, so photos() serves as the table of faces. The same list drives
 * writing the album, replying to uploads and checking the results.
 */
#include "TestAlbum.h"

#include "ExifJpegWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTransform>

namespace {

// Lossy formats move a flat colour by a few levels.
constexpr int tolerance = 16;

bool near(QRgb pixel, const QColor &colour)
{
    // Each channel must lie within 16 levels on its own; for colour (150, 40, 60), (160, 30, 60)
    // passes and (170, 40, 60) fails.
    return qAbs(qRed(pixel) - colour.red()) <= tolerance && qAbs(qGreen(pixel) - colour.green()) <= tolerance &&
           qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QImage flat(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(TestAlbum::colour);
    return picture;
}

} // namespace

const QColor TestAlbum::colour(150, 40, 60);

QList<TestAlbum::Photo> TestAlbum::photos()
{
    return {
        {QStringLiteral("2023/party.webp"), QSize(140, 140), {QRect(10, 10, 40, 40), QRect(110, 100, 60, 60)}},
        {QStringLiteral("2023/upright.jpg"), QSize(80, 120), {QRect(20, 70, 40, 40)}},
        {QStringLiteral("beach.jpg"), QSize(160, 120), {QRect(20, 20, 30, 40), QRect(100, 30, 25, 30)}},
        {QStringLiteral("hills.jpg"), QSize(200, 100), {}},
        {QStringLiteral("portrait.png"), QSize(90, 120), {QRect(30, 20, 30, 40)}},
    };
}

bool TestAlbum::write(const QString &folder)
{
    const QDir album(folder);
    // Creating the nested folder first lets the pictures and the damaged file below it be written.
    if (!album.mkpath(QStringLiteral("2023"))) {
        return false;
    }
    for (const Photo &photo : photos()) {
        // For 2023/upright.jpg, the 80x120 picture turned by -90 degrees is stored as 120x80;
        // every other picture is saved in its suffix's format at quality 95.
        const QString path = album.filePath(photo.relative);
        // A camera's JPEG: stored lying on its side, upright by its orientation (6: turn
        // clockwise).
        const bool ok =
            photo.relative.endsWith(QLatin1String("upright.jpg"))
                ? writeFile(path,
                            ExifJpegWriter::write(flat(photo.size).transformed(QTransform().rotate(-90)), 6, "album"))
                : flat(photo.size).save(path, nullptr, 95);
        if (!ok) {
            return false;
        }
    }
    // A JPEG that ends within its header.
    return writeFile(album.filePath(damaged()), QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)) &&
           writeFile(album.filePath(notAPicture()), "bring the tripod\n");
}

FakeFaceDetectService::Reply TestAlbum::replyFor(const FaceUpload &upload)
{
    for (const Photo &photo : photos()) {
        // The sizes all differ and are upright sizes, so the camera JPEG gets its faces only when
        // it is uploaded turned upright at 80x120; its stored 120x80 matches none.
        if (photo.size == upload.picture().size()) {
            return FakeFaceDetectService::answer(FakeFaceDetectService::facesReply(photo.faces));
        }
    }
    return FakeFaceDetectService::answer(FakeFaceDetectService::facesReply({}));
}

QList<QRect> TestAlbum::boxesOf(const Photo &photo)
{
    QList<QRect> boxes;
    for (const QRect &face : photo.faces) {
        // For party.webp, at 140x140, the 60x60 face at (110, 100) is cut to 30x40, which is what
        // the painted box covers.
        boxes.append(face & QRect(QPoint(0, 0), photo.size));
    }
    return boxes;
}

QString TestAlbum::problemWith(const QImage &masked, const Photo &photo)
{
    if (masked.size() != photo.size) {
        return QStringLiteral("%1x%2, not %3x%4")
            .arg(masked.width())
            .arg(masked.height())
            .arg(photo.size.width())
            .arg(photo.size.height());
    }
    for (const QRect &box : boxesOf(photo)) {
        if (!near(masked.pixel(box.center()), Qt::white)) {
            return QStringLiteral("the face at %1,%2 is not covered").arg(box.center().x()).arg(box.center().y());
        }
    }
    // A corner that no face comes near keeps the picture's colour.
    const QPoint clear(photo.size.width() - 3, 2);
    // For beach.jpg, at 160x120, this is pixel (157, 2).
    if (!near(masked.pixel(clear), colour)) {
        return QStringLiteral("the picture's colour is gone");
    }
    return QString();
}

QStringList TestAlbum::filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator iterator(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (iterator.hasNext()) {
        files.append(QDir(folder).relativeFilePath(iterator.next()));
    }
    files.sort();
    return files;
}
