import QtQuick 2.15
import QtTest 1.15
import "qrc:/maskReview.js" as Review

// The review window as the user meets it: boxes drawn with the mouse land on the picture's
// pixels at every zoom and screen scale, are selected, removed, undone and redone with the
// keyboard, and Apply hands them on.
TestCase {
    id: testCase
    name: "MaskReviewWindow"
    when: windowShown

    property var window
    property var applied: []
    // The photo of the resources: 1080 × 810.
    readonly property var masking: ({
        maskedUrl: "file:///work/vej.134911.webp",
        pictureUrl: "qrc:/Orrery.20190729.080241.791.1080.1.jpg",
        width: 1080,
        height: 810,
        boxes: [{left: 100, top: 120, width: 200, height: 150}, {left: 600, top: 300, width: 120, height: 160}]
    })

    function init() {
        applied = []
        window = createTemporaryObject(Qt.createComponent("qrc:/MaskReviewWindow.qml"), testCase)
        verify(window)
        window.applyRequested.connect(function (reviewed, boxes) {
            applied.push([reviewed.maskedUrl, boxes])
        })
        window.review(masking)
        tryCompare(window, "active", true)
        waitForRendering(window.contentItem)
    }

    // A picture point where the view shows it, in whole view units as mouse events have them.
    function viewPoint(point) {
        return Qt.point(Math.round(point.x * window.viewScale), Math.round(point.y * window.viewScale))
    }

    function dragView(start, end) {
        mousePress(window.canvas, start.x, start.y)
        mouseMove(window.canvas, (start.x + end.x) / 2, (start.y + end.y) / 2)
        mouseMove(window.canvas, end.x, end.y)
        mouseRelease(window.canvas, end.x, end.y)
    }

    function drag(from, to) {
        dragView(viewPoint(from), viewPoint(to))
    }

    function clickPicture(point) {
        var at = viewPoint(point)
        mouseClick(window.canvas, at.x, at.y)
    }

    function test_opensFittedWithEveryBoxOutlined() {
        verify(window.visible)
        verify(window.fitted)
        verify(window.canvas.width <= window.view.width + 0.5)
        verify(window.canvas.height <= window.view.height + 0.5)
        verify(window.canvas.width >= window.view.width - 0.5 || window.canvas.height >= window.view.height - 0.5)
        compare(window.history.boxes, masking.boxes)
        compare(window.selectedIndex, -1)
        verify(window.canvas.activeFocus)
    }

    function test_fitFollowsTheWindowSize() {
        window.width = 900
        window.height = 700
        tryVerify(function () {
            return Math.abs(window.canvas.width - window.view.width) < 0.5
                   || Math.abs(window.canvas.height - window.view.height) < 0.5
        })
        verify(window.canvas.width <= window.view.width + 0.5 && window.canvas.height <= window.view.height + 0.5)
    }

    function test_draggedBoxLandsOnThePicturePixels_data() {
        return [
            {tag: "fitted, scale 1", zoom: 0, ratio: 1},
            {tag: "zoom 100 %, scale 1", zoom: 1, ratio: 1},
            {tag: "zoom 50 %, scale 2", zoom: 0.5, ratio: 2},
            {tag: "zoom 100 %, scale 2", zoom: 1, ratio: 2},
            {tag: "zoom 30 %, scale 1.5", zoom: 0.3, ratio: 1.5}
        ]
    }

    function test_draggedBoxLandsOnThePicturePixels(data) {
        window.devicePixelRatio = data.ratio
        if (data.zoom > 0) {
            window.zoomTo(data.zoom)
        } else {
            window.fit()
        }
        window.view.contentX = 0
        window.view.contentY = 0
        // A box near the top left, where every zoom shows it.
        var from = viewPoint(Qt.point(40, 30))
        var to = viewPoint(Qt.point(90, 70))
        dragView(from, to)
        var box = window.history.boxes[2]
        compare(box, Review.boxFromDrag(from, to, window.viewScale, 1080, 810))
        // Mouse events come in whole view units: within one of them of the picture points.
        var slack = 1 / window.viewScale + 1
        verify(Math.abs(box.left - 40) <= slack, JSON.stringify(box))
        verify(Math.abs(box.top - 30) <= slack, JSON.stringify(box))
        verify(Math.abs(box.left + box.width - 90) <= slack, JSON.stringify(box))
        verify(Math.abs(box.top + box.height - 70) <= slack, JSON.stringify(box))
        compare(window.selectedIndex, 2)
        verify(window.applyButton.enabled)
    }

    function test_clickSelectsAndDeleteRemoves() {
        clickPicture(Qt.point(650, 350))
        compare(window.selectedIndex, 1)
        keyClick(Qt.Key_Delete)
        compare(window.history.boxes, [masking.boxes[0]])
        compare(window.selectedIndex, -1)
        clickPicture(Qt.point(900, 700))
        compare(window.selectedIndex, -1)
        // Nothing selected: Delete removes nothing.
        keyClick(Qt.Key_Delete)
        compare(window.history.boxes, [masking.boxes[0]])
    }

    function test_undoAndRedoFromTheKeyboard() {
        drag(Qt.point(800, 100), Qt.point(900, 200))
        clickPicture(Qt.point(150, 150))
        keyClick(Qt.Key_Delete)
        compare(window.history.boxes.length, 2)
        keyClick(Qt.Key_Z, Qt.ControlModifier)
        compare(window.history.boxes.length, 3)
        compare(window.history.boxes[0], masking.boxes[0])
        keyClick(Qt.Key_Z, Qt.ControlModifier)
        compare(window.history.boxes, masking.boxes)
        keyClick(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier)
        compare(window.history.boxes.length, 3)
        keyClick(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier)
        compare(window.history.boxes.length, 2)
        verify(window.history.boxes.indexOf(masking.boxes[0]) < 0)
    }

    function test_arrowKeysSelectWithoutTheMouse() {
        window.canvas.forceActiveFocus()
        keyClick(Qt.Key_Right)
        compare(window.selectedIndex, 0)
        keyClick(Qt.Key_Right)
        compare(window.selectedIndex, 1)
        keyClick(Qt.Key_Right)
        compare(window.selectedIndex, 0)
        keyClick(Qt.Key_Left)
        compare(window.selectedIndex, 1)
        keyClick(Qt.Key_Backspace)
        compare(window.history.boxes, [masking.boxes[0]])
    }

    function test_zoomKeysKeepTheMiddleInView() {
        var fitted = window.zoom
        keyClick(Qt.Key_Equal, Qt.ControlModifier)
        fuzzyCompare(window.zoom, fitted * 1.25, 1e-9)
        verify(!window.fitted)
        keyClick(Qt.Key_Equal, Qt.ControlModifier)
        keyClick(Qt.Key_Equal, Qt.ControlModifier)
        verify(window.canvas.width > window.view.width)
        // The middle of the picture stays in the middle of the view.
        var middle = Review.toPicture(Qt.point(window.view.contentX + window.view.width / 2 - window.canvas.x,
                                               window.view.contentY + window.view.height / 2 - window.canvas.y),
                                      window.viewScale)
        verify(Math.abs(middle.x - 540) < 2, middle.x)
        verify(Math.abs(middle.y - 405) < 2, middle.y)
        keyClick(Qt.Key_Minus, Qt.ControlModifier)
        fuzzyCompare(window.zoom, fitted * 1.25 * 1.25, 1e-9)
        keyClick(Qt.Key_0, Qt.ControlModifier)
        fuzzyCompare(window.zoom, fitted, 1e-9)
        verify(window.fitted)
    }

    function test_applyHandsOnTheEditedBoxes() {
        // At half size every picture point has a whole view point.
        window.devicePixelRatio = 1
        window.zoomTo(0.5)
        window.view.contentX = 0
        window.view.contentY = 0
        drag(Qt.point(800, 100), Qt.point(900, 200))
        mouseClick(window.applyButton)
        compare(applied.length, 1)
        compare(applied[0][0], masking.maskedUrl)
        compare(applied[0][1].length, 3)
        compare(applied[0][1][2], {left: 800, top: 100, width: 100, height: 100})
        verify(window.applying)
        verify(!window.applyButton.enabled)
        // Pressed again while waiting: nothing more is sent.
        keyClick(Qt.Key_Return, Qt.ControlModifier)
        compare(applied.length, 1)
    }

    function test_refusalKeepsTheWindowOpenWithTheReason() {
        keyClick(Qt.Key_Return, Qt.ControlModifier)
        compare(applied.length, 1)
        window.refuse("The picture changed or vanished since it was masked")
        verify(window.visible)
        verify(!window.applying)
        verify(window.applyButton.enabled)
        compare(window.errorText, "The picture changed or vanished since it was masked")
        compare(window.history.boxes, masking.boxes)
    }

    function test_cancelAndEscapeClose_data() {
        return [{tag: "Cancel button", escape: false}, {tag: "Escape", escape: true}]
    }

    function test_cancelAndEscapeClose(data) {
        drag(Qt.point(800, 100), Qt.point(900, 200))
        if (data.escape) {
            keyClick(Qt.Key_Escape)
        } else {
            mouseClick(window.cancelButton)
        }
        verify(!window.visible)
        compare(applied, [])
        // Opened again, it starts from the masking's own boxes.
        window.review(masking)
        compare(window.history.boxes, masking.boxes)
    }

    function test_tabReachesEveryControl() {
        var reached = []
        for (var i = 0; i < 12; ++i) {
            keyClick(Qt.Key_Tab)
            var item = window.activeFocusItem
            var name = item === window.canvas ? "canvas" : (item && item.text !== undefined ? item.text : "")
            if (reached.indexOf(name) < 0) {
                reached.push(name)
            }
        }
        // Undo, Redo and Remove box take focus once they can act.
        var expected = ["Zoom out", "Fit", "Zoom in", "canvas", "Cancel", "Apply"]
        for (var j = 0; j < expected.length; ++j) {
            verify(reached.indexOf(expected[j]) >= 0, expected[j] + " not in " + JSON.stringify(reached))
        }
        clickPicture(Qt.point(150, 150))
        reached = []
        for (var k = 0; k < 12; ++k) {
            keyClick(Qt.Key_Tab)
            reached.push(window.activeFocusItem ? window.activeFocusItem.text : "")
        }
        verify(reached.indexOf("Undo") < 0)
        verify(reached.indexOf("Remove box") >= 0, JSON.stringify(reached))
    }
}
