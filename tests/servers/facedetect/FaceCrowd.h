#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QVector>

// A made-up crowd: faces cut from photographs that Debian packages ship, at their hand-marked
// boxes, pasted at known places, sizes, tilts and light onto a face-free background. The
// faces are spread over a grid of equal cells, one face a cell: sizes grow along a row, and
// the rows are upright, tilted, dim, then tilted and dim.
class FaceCrowd {
public:
    // One pasted face: its marked box (hair line to chin, cheek to cheek) after scaling, turned
    // by `tilt` degrees around its centre.
    struct Face {
        QPointF centre;
        QSizeF size;
        double tilt = 0;
        bool dim = false;
    };

    struct Tally {
        int whole = 0;   // faces that the boxes cover whole
        int partial = 0; // faces that a box touches but does not cover whole
        int stray = 0;   // boxes that touch no face
    };

    struct Layout {
        QSize canvas;
        int columns = 0;
        int rows = 0;
        int smallestWidth = 0; // face widths run from this to largestWidth, evenly in scale
        int largestWidth = 0;
        double tilt = 0; // of the tilted rows, alternately left and right
    };

    // The crowd of the benchmark: 24 faces 40 to 360 pixels wide on 4000 x 3000 pixels, tilts
    // of 30 degrees.
    static Layout twelveMegapixels();

    FaceCrowd(const QString &backgroundPath, const Layout &layout);

    const QImage &picture() const { return m_picture; }
    const QVector<Face> &faces() const { return m_faces; }
    Tally tally(const QVector<QRect> &boxes) const;

    // A photograph and one face marked on it.
    struct Source {
        QImage photo;
        QRect face;
    };

    // Face-free photographs that Debian packages ship, to lay faces on or to search as they are.
    static QStringList faceFreeBackgrounds();

private:
    void paste(const Source &source, const Face &face);
    static bool coversWhole(const QVector<QRect> &boxes, const Face &face);

    QImage m_picture;
    QVector<Face> m_faces;
};
