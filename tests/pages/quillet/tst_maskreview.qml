import QtQuick 2.15
import QtTest 1.15
import "qrc:/maskReview.js" as Review

// The review window's logic: the box list with undo and redo, and where a point of the view
// lies on the picture at every zoom and screen scale.
TestCase {
    id: testCase
    name: "MaskReview"

    readonly property var first: ({left: 10, top: 20, width: 30, height: 40})
    readonly property var second: ({left: 100, top: 50, width: 20, height: 20})
    readonly property var third: ({left: 0, top: 0, width: 5, height: 5})

    function test_addRemoveUndoRedo() {
        var history = Review.history([first])
        history = Review.added(history, second)
        compare(history.boxes, [first, second])
        history = Review.removed(history, 0)
        compare(history.boxes, [second])
        history = Review.undone(history)
        compare(history.boxes, [first, second])
        history = Review.undone(history)
        compare(history.boxes, [first])
        history = Review.redone(history)
        compare(history.boxes, [first, second])
        history = Review.redone(history)
        compare(history.boxes, [second])
    }

    function test_nothingToUndoOrRedoChangesNothing() {
        var history = Review.history([first])
        compare(Review.undone(history), history)
        compare(Review.redone(history), history)
        compare(Review.removed(history, 1), history)
        compare(Review.removed(history, -1), history)
    }

    function test_anEditAfterUndoDropsWhatCouldBeRedone() {
        var history = Review.added(Review.added(Review.history([]), first), second)
        history = Review.undone(history)
        history = Review.added(history, third)
        compare(history.boxes, [first, third])
        compare(Review.redone(history), history)
        compare(Review.undone(Review.undone(history)).boxes, [])
    }

    function test_editsLeaveEarlierHistoriesAlone() {
        var start = Review.history([first])
        var later = Review.removed(Review.added(start, second), 0)
        compare(start.boxes, [first])
        compare(start.past, [])
        compare(later.past.length, 2)
    }

    function test_viewPointsMapToPicturePixels_data() {
        return [
            {tag: "zoom 1, scale 1", zoom: 1, ratio: 1, view: Qt.point(30, 45), picture: Qt.point(30, 45)},
            {tag: "zoom 1, scale 2", zoom: 1, ratio: 2, view: Qt.point(30, 45), picture: Qt.point(60, 90)},
            {tag: "zoom 2, scale 1", zoom: 2, ratio: 1, view: Qt.point(30, 45), picture: Qt.point(15, 22.5)},
            {tag: "zoom 2, scale 2", zoom: 2, ratio: 2, view: Qt.point(30, 45), picture: Qt.point(30, 45)},
            {tag: "zoom 0.25, scale 1.5", zoom: 0.25, ratio: 1.5, view: Qt.point(10, 20), picture: Qt.point(60, 120)}
        ]
    }

    function test_viewPointsMapToPicturePixels(data) {
        var scale = Review.viewScale(data.zoom, data.ratio)
        var point = Review.toPicture(data.view, scale)
        fuzzyCompare(point.x, data.picture.x, 1e-9)
        fuzzyCompare(point.y, data.picture.y, 1e-9)
        var box = Review.toView({left: data.picture.x, top: data.picture.y, width: 10, height: 4}, scale)
        fuzzyCompare(box.x, data.view.x, 1e-9)
        fuzzyCompare(box.y, data.view.y, 1e-9)
        fuzzyCompare(box.width, 10 * scale, 1e-9)
        fuzzyCompare(box.height, 4 * scale, 1e-9)
    }

    function test_dragCoversEveryPixelItTouches_data() {
        return [
            {tag: "pixel for pixel", zoom: 1, ratio: 1, from: Qt.point(10, 20), to: Qt.point(40, 60),
             box: {left: 10, top: 20, width: 30, height: 40}},
            {tag: "backwards", zoom: 1, ratio: 1, from: Qt.point(40, 60), to: Qt.point(10, 20),
             box: {left: 10, top: 20, width: 30, height: 40}},
            {tag: "fractions round outwards", zoom: 1, ratio: 1, from: Qt.point(10.4, 20.6), to: Qt.point(39.2, 59.9),
             box: {left: 10, top: 20, width: 30, height: 40}},
            {tag: "zoomed out to a quarter", zoom: 0.25, ratio: 1, from: Qt.point(10, 20), to: Qt.point(20, 25),
             box: {left: 40, top: 80, width: 40, height: 20}},
            {tag: "zoomed in four times", zoom: 4, ratio: 1, from: Qt.point(10, 20), to: Qt.point(20, 25),
             box: {left: 2, top: 5, width: 3, height: 2}},
            {tag: "pixel for pixel at scale 2", zoom: 1, ratio: 2, from: Qt.point(10, 20), to: Qt.point(20, 25),
             box: {left: 20, top: 40, width: 20, height: 10}},
            {tag: "fitted at scale 1.5", zoom: 0.6, ratio: 1.5, from: Qt.point(10, 20), to: Qt.point(20, 25),
             box: {left: 25, top: 50, width: 25, height: 13}},
            {tag: "past the picture's edges, clipped", zoom: 1, ratio: 1, from: Qt.point(-15, -5), to: Qt.point(500, 300),
             box: {left: 0, top: 0, width: 200, height: 100}},
            {tag: "within one pixel", zoom: 8, ratio: 1, from: Qt.point(17, 17), to: Qt.point(20, 20),
             box: {left: 2, top: 2, width: 1, height: 1}},
            {tag: "a line covers nothing", zoom: 1, ratio: 1, from: Qt.point(10, 20), to: Qt.point(10, 60), box: null},
            {tag: "wholly outside", zoom: 1, ratio: 1, from: Qt.point(250, 20), to: Qt.point(300, 60), box: null}
        ]
    }

    function test_dragCoversEveryPixelItTouches(data) {
        compare(Review.boxFromDrag(data.from, data.to, Review.viewScale(data.zoom, data.ratio), 200, 100), data.box)
    }

    function test_clickFindsTheTopmostBox_data() {
        return [
            {tag: "inside the first", point: Qt.point(20, 30), scale: 1, index: 0},
            {tag: "on the right edge, outside", point: Qt.point(40, 30), scale: 1, index: -1},
            {tag: "overlap: the later box", point: Qt.point(2, 2), scale: 1, index: 2},
            {tag: "nowhere", point: Qt.point(80, 10), scale: 1, index: -1},
            {tag: "zoomed in", point: Qt.point(220, 110), scale: 2, index: 1}
        ]
    }

    function test_clickFindsTheTopmostBox(data) {
        var boxes = [first, second, {left: 0, top: 0, width: 15, height: 25}]
        compare(Review.boxAt(boxes, data.point, data.scale), data.index)
    }

    function test_fitZoomShowsTheWholePicture_data() {
        return [
            {tag: "wide picture", picture: [1000, 500], view: [500, 400], ratio: 1, zoom: 0.5},
            {tag: "tall picture", picture: [500, 1000], view: [500, 400], ratio: 1, zoom: 0.4},
            {tag: "small picture grows", picture: [100, 50], view: [500, 400], ratio: 1, zoom: 5},
            {tag: "scale 2 counts device pixels", picture: [1000, 500], view: [500, 400], ratio: 2, zoom: 1},
            {tag: "no view yet", picture: [1000, 500], view: [0, 0], ratio: 1, zoom: 1}
        ]
    }

    function test_fitZoomShowsTheWholePicture(data) {
        var zoom = Review.fitZoom(data.picture[0], data.picture[1], data.view[0], data.view[1], data.ratio)
        fuzzyCompare(zoom, data.zoom, 1e-9)
        if (data.view[0] > 0) {
            var scale = Review.viewScale(zoom, data.ratio)
            verify(data.picture[0] * scale <= data.view[0] + 1e-9)
            verify(data.picture[1] * scale <= data.view[1] + 1e-9)
        }
    }

    function test_zoomStepsStayWithinTheirBounds() {
        fuzzyCompare(Review.zoomedOut(Review.zoomedIn(0.8)), 0.8, 1e-9)
        compare(Review.zoomedIn(Review.maximumZoom), Review.maximumZoom)
        compare(Review.zoomedOut(Review.minimumZoom), Review.minimumZoom)
    }

    function test_keysStepThroughTheBoxesAndRoundAgain() {
        compare(Review.nextIndex(0, -1, 1), -1)
        compare(Review.nextIndex(3, -1, 1), 0)
        compare(Review.nextIndex(3, -1, -1), 2)
        compare(Review.nextIndex(3, 2, 1), 0)
        compare(Review.nextIndex(3, 0, -1), 2)
    }
}
