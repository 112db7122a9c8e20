import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "maskReview.js" as Review

// Review of one masking in a window of its own: the picture the masking was made from, with
// every box outlined. Dragging over the picture adds a box, a click selects one and Delete
// removes it; edits are undone and redone; Apply hands the boxes on, Cancel drops them.
ApplicationWindow {
    id: reviewWindow

    // The masking under review: {maskedUrl, pictureUrl, width, height, boxes}.
    property var masking: null
    property var history: Review.history([])
    property int selectedIndex: -1
    // Device pixels per picture pixel; while fitted, the zoom follows the window's size.
    property real zoom: 1
    property bool fitted: true
    property real devicePixelRatio: Screen.devicePixelRatio
    readonly property real viewScale: Review.viewScale(zoom, devicePixelRatio)
    // Apply was pressed and no answer came yet.
    property bool applying: false
    property string errorText: ""

    property alias view: view
    property alias canvas: canvas
    property alias applyButton: applyButton
    property alias cancelButton: cancelButton

    // The page masks the picture of the reviewed masking again with these boxes.
    signal applyRequested(var reviewed, var boxes)

    title: qsTr("Review masks")
    width: 600
    height: 450
    minimumWidth: 440
    minimumHeight: 280

    function review(newMasking) {
        masking = newMasking
        history = Review.history(newMasking.boxes)
        selectedIndex = -1
        applying = false
        errorText = ""
        show()
        raise()
        requestActivate()
        fit()
        canvas.forceActiveFocus()
    }

    function fit() {
        if (masking) {
            zoom = Review.fitZoom(masking.width, masking.height, view.width, view.height, devicePixelRatio)
        }
        fitted = true
    }

    // Keeps the picture point at the middle of the view where it is.
    function zoomTo(newZoom) {
        var middle = Review.toPicture({x: view.contentX + view.width / 2 - canvas.x,
                                       y: view.contentY + view.height / 2 - canvas.y}, viewScale)
        zoom = newZoom
        fitted = false
        view.contentX = Review.clamp(middle.x * viewScale + canvas.x - view.width / 2, 0,
                                     view.contentWidth - view.width)
        view.contentY = Review.clamp(middle.y * viewScale + canvas.y - view.height / 2, 0,
                                     view.contentHeight - view.height)
    }

    function zoomIn() {
        zoomTo(Review.zoomedIn(zoom))
    }

    function zoomOut() {
        zoomTo(Review.zoomedOut(zoom))
    }

    function addBox(box) {
        history = Review.added(history, box)
        selectedIndex = history.boxes.length - 1
    }

    function removeSelected() {
        history = Review.removed(history, selectedIndex)
        selectedIndex = -1
    }

    function undo() {
        history = Review.undone(history)
        selectedIndex = -1
    }

    function redo() {
        history = Review.redone(history)
        selectedIndex = -1
    }

    function apply() {
        if (!masking || applying) {
            return
        }
        applying = true
        errorText = ""
        applyRequested(masking, history.boxes)
    }

    // The boxes were not applied: the window stays open with the reason.
    function refuse(message) {
        applying = false
        errorText = message
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 2

            ToolButton {
                text: qsTr("Zoom out")
                focusPolicy: Qt.StrongFocus
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: text + " (Ctrl+-)"
                onClicked: zoomOut()
            }
            ToolButton {
                text: qsTr("Fit")
                focusPolicy: Qt.StrongFocus
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: text + " (Ctrl+0)"
                onClicked: fit()
            }
            ToolButton {
                text: qsTr("Zoom in")
                focusPolicy: Qt.StrongFocus
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: text + " (Ctrl+=)"
                onClicked: zoomIn()
            }
            Label {
                Layout.minimumWidth: implicitWidth
                text: Math.round(zoom * 100) + " %"
            }
            ToolSeparator {}
            ToolButton {
                text: qsTr("Undo")
                focusPolicy: Qt.StrongFocus
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: text + " (Ctrl+Z)"
                enabled: history.past.length > 0
                onClicked: undo()
            }
            ToolButton {
                text: qsTr("Redo")
                focusPolicy: Qt.StrongFocus
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: text + " (Ctrl+Shift+Z)"
                enabled: history.future.length > 0
                onClicked: redo()
            }
            ToolButton {
                text: qsTr("Remove box")
                focusPolicy: Qt.StrongFocus
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: text + " (Delete)"
                enabled: selectedIndex >= 0
                onClicked: removeSelected()
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    Flickable {
        id: view
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: Math.max(width, canvas.width)
        contentHeight: Math.max(height, canvas.height)
        ScrollBar.horizontal: ScrollBar {}
        ScrollBar.vertical: ScrollBar {}

        onWidthChanged: if (fitted) fit()
        onHeightChanged: if (fitted) fit()

        FocusScope {
            id: canvas
            // Whole units keep the picture's pixels crisp on the screen's.
            x: Math.round((view.contentWidth - width) / 2)
            y: Math.round((view.contentHeight - height) / 2)
            width: masking ? masking.width * viewScale : 0
            height: masking ? masking.height * viewScale : 0
            activeFocusOnTab: true

            Keys.onPressed: {
                if (event.key === Qt.Key_Right || event.key === Qt.Key_Down) {
                    selectedIndex = Review.nextIndex(history.boxes.length, selectedIndex, 1)
                } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Up) {
                    selectedIndex = Review.nextIndex(history.boxes.length, selectedIndex, -1)
                } else {
                    return
                }
                event.accepted = true
            }

            Image {
                anchors.fill: parent
                source: masking ? masking.pictureUrl : ""
                // The back end's pixels stand upright too.
                autoTransform: true
                asynchronous: true
                cache: false
                smooth: true
            }

            Repeater {
                model: history.boxes

                delegate: Rectangle {
                    readonly property bool selected: index === selectedIndex
                    readonly property var place: Review.toView(modelData, viewScale)

                    x: place.x
                    y: place.y
                    width: place.width
                    height: place.height
                    color: selected ? "#50ffab00" : "transparent"
                    border.color: selected ? "#ffab00" : "#ff1744"
                    border.width: selected ? 3 : 2

                    // A dark line outside and a light one inside keep the outline visible on
                    // any picture.
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -1
                        color: "transparent"
                        border.color: "#a0000000"
                        border.width: 1
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: parent.border.width
                        color: "transparent"
                        border.color: "#e0ffffff"
                        border.width: 1
                    }
                }
            }

            Rectangle {
                id: rubberBand
                visible: drawing.dragging
                color: "#40ffab00"
                border.color: "#ffab00"
                border.width: 2
            }

            MouseArea {
                id: drawing

                property point start
                property bool dragging: false

                anchors.fill: parent
                // A drag on the picture draws; the view pans with the wheel and scroll bars.
                preventStealing: true
                cursorShape: Qt.CrossCursor

                function band(to) {
                    return Qt.rect(Math.min(start.x, to.x), Math.min(start.y, to.y), Math.abs(to.x - start.x),
                                   Math.abs(to.y - start.y))
                }

                onPressed: {
                    canvas.forceActiveFocus()
                    start = Qt.point(mouse.x, mouse.y)
                    dragging = false
                }
                onPositionChanged: {
                    var to = Qt.point(Review.clamp(mouse.x, 0, width), Review.clamp(mouse.y, 0, height))
                    dragging = dragging || Math.abs(to.x - start.x) >= Qt.styleHints.startDragDistance
                               || Math.abs(to.y - start.y) >= Qt.styleHints.startDragDistance
                    var rect = band(to)
                    rubberBand.x = rect.x
                    rubberBand.y = rect.y
                    rubberBand.width = rect.width
                    rubberBand.height = rect.height
                }
                onReleased: {
                    var end = Qt.point(mouse.x, mouse.y)
                    if (!dragging) {
                        selectedIndex = Review.boxAt(history.boxes, end, viewScale)
                        return
                    }
                    dragging = false
                    var box = Review.boxFromDrag(start, end, viewScale, masking.width, masking.height)
                    if (box) {
                        addBox(box)
                    }
                }
                onCanceled: dragging = false
                onWheel: {
                    if (!(wheel.modifiers & Qt.ControlModifier)) {
                        wheel.accepted = false
                        return
                    }
                    if (wheel.angleDelta.y > 0) {
                        zoomIn()
                    } else if (wheel.angleDelta.y < 0) {
                        zoomOut()
                    }
                }
            }

        }
    }

    // The picture has the keyboard: drawn over the view, since the picture may fill it.
    Rectangle {
        anchors.fill: view
        visible: canvas.activeFocus
        color: "transparent"
        border.color: reviewWindow.palette.highlight
        border.width: 2
    }

    footer: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 4
            spacing: 8

            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: errorText.length > 0 ? "#c62828" : reviewWindow.palette.windowText
                text: errorText.length > 0 ? errorText
                      : applying ? qsTr("Applying…")
                      : qsTr("Drag to add a box; select one and press Delete to remove it.")
            }
            Button {
                id: cancelButton
                text: qsTr("Cancel")
                focusPolicy: Qt.StrongFocus
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: text + " (Esc)"
                onClicked: reviewWindow.close()
            }
            Button {
                id: applyButton
                text: qsTr("Apply")
                focusPolicy: Qt.StrongFocus
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: text + " (Ctrl+Enter)"
                highlighted: true
                enabled: masking !== null && !applying
                onClicked: apply()
            }
        }
    }

    Shortcut {
        sequences: ["Ctrl+=", "Ctrl++"]
        onActivated: zoomIn()
    }
    Shortcut {
        sequence: "Ctrl+-"
        onActivated: zoomOut()
    }
    Shortcut {
        sequence: "Ctrl+0"
        onActivated: fit()
    }
    Shortcut {
        sequence: "Ctrl+Z"
        onActivated: undo()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Z", "Ctrl+Y"]
        onActivated: redo()
    }
    Shortcut {
        sequences: ["Delete", "Backspace"]
        enabled: selectedIndex >= 0
        onActivated: removeSelected()
    }
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        onActivated: apply()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: reviewWindow.close()
    }
}
