/*
 * Builds a made-up picture for face detection and scores detector boxes against it. The background
 * is scaled to the layout's canvas, and hand-marked faces cut from photographs are pasted one per
 * grid cell at a known centre, width, tilt and light. The constructor computes each Face, and
 * paste draws it through placement and cutOut. The Faces kept in m_faces are what tally compares
 * boxes with, using outline for whole coverage and boundsOf for touching.
 */
#include "FaceCrowd.h"

#include "TestPictures.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

const QString kOpenCvData = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/");

// How much of the photograph around a marked face comes along, in face sizes on each side:
// hair, ears and a little of the shoulders, faded out towards the edge.
constexpr double kSurroundings = 0.35;

// A dimmed face keeps this share of its light, as in a dark room.
constexpr double kDimLight = 0.4;

using Source = FaceCrowd::Source;

// Every marked face of every photograph becomes one source, in a fixed order, so the constructor's
// cycling picks the same faces each run. Premultiplied ARGB gives the copies an alpha channel for
// the fade.
QVector<Source> faceSources()
{
    QVector<Source> sources;
    for (const QString &path : {TestPictures::portraitOfMan(), TestPictures::graceHopper(),
                                TestPictures::portraitOfBeard(), TestPictures::threeFaces()}) {
        const QImage photo = TestPictures::read(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (const QRect &face : TestPictures::facesOf(path)) {
            sources.append({photo, face});
        }
    }
    return sources;
}

QRect withSurroundings(const Source &source)
{
    const int marginX = qRound(source.face.width() * kSurroundings);
    const int marginY = qRound(source.face.height() * kSurroundings);
    // With a 140-pixel-wide face, the margin is qRound(140 * 0.35) = 49 pixels on the left and on
    // the right. Intersecting with the photo's rect clips the result at its border.
    return source.face.adjusted(-marginX, -marginY, marginX, marginY) & source.photo.rect();
}

// The face and its surroundings, their edge faded to transparent, dimmed when asked.
QImage cutOut(const Source &source, bool dim)
{
    QImage patch = source.photo.copy(withSurroundings(source));
    QPainter painter(&patch);
    if (dim) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        // SourceAtop darkens only where the patch is opaque. An alpha of qRound(255 * 0.6) = 153
        // leaves 40% of the light.
        painter.fillRect(patch.rect(), QColor(0, 0, 0, qRound(255 * (1 - kDimLight))));
    }
    QRadialGradient fade(patch.rect().center(), 0.5);
    // ObjectMode measures the gradient in units of the filled rect, so a centre of 0.5, 0.5 and a
    // radius of 0.5 fit a patch of any size.
    fade.setCoordinateMode(QGradient::ObjectMode);
    fade.setCenter(0.5, 0.5);
    fade.setFocalPoint(0.5, 0.5);
    fade.setColorAt(0.0, Qt::black);
    fade.setColorAt(0.8, Qt::black);
    fade.setColorAt(1.0, Qt::transparent);
    // DestinationIn keeps the patch only as far as the gradient is opaque: whole out to 80% of the
    // radius, then fading to nothing at the edge.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(patch.rect(), fade);
    return patch;
}

QTransform placement(const FaceCrowd::Face &face, const QRect &marked)
{
    // Only the width sets the scale; the height follows because the constructor gives face.size
    // the marked box's aspect ratio.
    const double scale = face.size.width() / marked.width();
    QTransform transform;
    // Read from the last step back: the marked box's centre moves to the origin, is scaled, turned
    // by tilt, then moved to the face's centre, so the face turns about its own centre.
    transform.translate(face.centre.x(), face.centre.y());
    transform.rotate(face.tilt);
    transform.scale(scale, scale);
    transform.translate(-QRectF(marked).center().x(), -QRectF(marked).center().y());
    return transform;
}

// Points on the outline of the face's ellipse and its centre, in picture pixels.
QVector<QPointF> outline(const FaceCrowd::Face &face)
{
    QTransform turn;
    turn.rotate(face.tilt);
    QVector<QPointF> points{face.centre};
    // The list starts with the centre, followed by 48 points on the turned ellipse, so coversWhole
    // tests 49 points.
    constexpr int kSteps = 48;
    for (int step = 0; step < kSteps; ++step) {
        const double angle = 2 * M_PI * step / kSteps;
        const QPointF onEllipse(face.size.width() / 2 * std::cos(angle), face.size.height() / 2 * std::sin(angle));
        points.append(face.centre + turn.map(onEllipse));
    }
    return points;
}

QRectF boundsOf(const FaceCrowd::Face &face)
{
    const QVector<QPointF> points = outline(face);
    return QPolygonF(points).boundingRect();
}

} // namespace

FaceCrowd::Layout FaceCrowd::twelveMegapixels()
{
    return {QSize(4000, 3000), 6, 4, 40, 360, 30};
}

QStringList FaceCrowd::faceFreeBackgrounds()
{
    return {kOpenCvData + QStringLiteral("leuvenA.jpg"), kOpenCvData + QStringLiteral("building.jpg"),
            kOpenCvData + QStringLiteral("baboon.jpg"), kOpenCvData + QStringLiteral("fruits.jpg")};
}

FaceCrowd::FaceCrowd(const QString &backgroundPath, const Layout &layout)
{
    // Ignoring the aspect ratio lets any background fill the whole canvas, and RGB32 keeps the
    // result opaque under the faded pastes.
    m_picture = QImage(backgroundPath)
                    .scaled(layout.canvas, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
    const QVector<Source> sources = faceSources();
    const int count = layout.columns * layout.rows;
    const QSizeF cell(double(layout.canvas.width()) / layout.columns, double(layout.canvas.height()) / layout.rows);
    for (int i = 0; i < count; ++i) {
        const int column = i % layout.columns;
        const int row = i / layout.columns;
        // Sources cycle along diagonals. With twelveMegapixels, the cells are about 666.7 by 750
        // pixels, and column 3 of 6 has a share of 0.6, giving a width of 40 * 9^0.6, about 149.5.
        const Source &source = sources[(column + row) % sources.size()];
        // A single column has nothing to spread over, so it takes the smallest width instead of
        // dividing by zero.
        const double share = layout.columns > 1 ? double(column) / (layout.columns - 1) : 0.0;
        const double width = layout.smallestWidth * std::pow(double(layout.largestWidth) / layout.smallestWidth, share);
        Face face;
        face.centre = QPointF((column + 0.5) * cell.width(), (row + 0.5) * cell.height());
        face.size = QSizeF(width, width * source.face.height() / source.face.width());
        // Rows: upright, tilted, dim, tilted and dim; tilts alternate left and right.
        face.tilt = row % 2 == 1 ? (column % 2 ? 1 : -1) * layout.tilt : 0.0;
        face.dim = row >= 2;
        paste(source, face);
        m_faces.append(face);
    }
}

void FaceCrowd::paste(const Source &source, const Face &face)
{
    QPainter painter(&m_picture);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    painter.setTransform(placement(face, source.face));
    // Drawing at the surroundings' top-left in photo coordinates lets placement, which is built
    // around the marked box in those same coordinates, put the face where the Face says.
    painter.drawImage(withSurroundings(source).topLeft(), cutOut(source, face.dim));
}

bool FaceCrowd::coversWhole(const QVector<QRect> &boxes, const Face &face)
{
    // Each point may fall in a different box, so several boxes together can cover a face whole.
    for (const QPointF &point : outline(face)) {
        const bool covered =
            std::any_of(boxes.cbegin(), boxes.cend(), [&](const QRect &box) { return QRectF(box).contains(point); });
        if (!covered) {
            return false;
        }
    }
    return true;
}

FaceCrowd::Tally FaceCrowd::tally(const QVector<QRect> &boxes) const
{
    Tally tally;
    // Each face counts at most once: whole if coversWhole holds, otherwise partial if any box
    // meets its bounding rect. A face that no box touches adds to neither.
    for (const Face &face : m_faces) {
        if (coversWhole(boxes, face)) {
            ++tally.whole;
        } else if (std::any_of(boxes.cbegin(), boxes.cend(),
                               [&](const QRect &box) { return boundsOf(face).intersects(QRectF(box)); })) {
            ++tally.partial;
        }
    }
    // Stray counts boxes rather than faces: a box touching no face's bounding rect, so a face met
    // by several boxes makes none of them stray.
    for (const QRect &box : boxes) {
        const bool onFace = std::any_of(m_faces.cbegin(), m_faces.cend(),
                                        [&](const Face &face) { return boundsOf(face).intersects(QRectF(box)); });
        tally.stray += onFace ? 0 : 1;
    }
    return tally;
}
