.pragma library

// The logic of the review window, kept apart from its items so that it can be tested alone.
//
// A box is {left, top, width, height} in whole pixels of the picture standing upright, the
// pixels the back end paints in. A zoom counts device pixels per picture pixel: at 1 the
// picture shows pixel for pixel, whatever the screen's scale. View points are in the window's
// own (device-independent) units, as mouse events give them.

var minimumZoom = 0.01
var maximumZoom = 16
var zoomStep = 1.25

// The boxes with the edits before and after them, for undo and redo. Every edit gives a new
// history, so that a property holding one notices the change.
function history(boxes) {
    return {boxes: boxes, past: [], future: []}
}

function edited(history, boxes) {
    return {boxes: boxes, past: history.past.concat([history.boxes]), future: []}
}

function added(history, box) {
    return edited(history, history.boxes.concat([box]))
}

function removed(history, index) {
    if (index < 0 || index >= history.boxes.length) {
        return history
    }
    var boxes = history.boxes.slice()
    boxes.splice(index, 1)
    return edited(history, boxes)
}

function undone(history) {
    if (history.past.length === 0) {
        return history
    }
    return {
        boxes: history.past[history.past.length - 1],
        past: history.past.slice(0, -1),
        future: [history.boxes].concat(history.future)
    }
}

function redone(history) {
    if (history.future.length === 0) {
        return history
    }
    return {boxes: history.future[0], past: history.past.concat([history.boxes]), future: history.future.slice(1)}
}

function clamp(value, lowest, highest) {
    return Math.max(lowest, Math.min(highest, value))
}

// View units per picture pixel.
function viewScale(zoom, devicePixelRatio) {
    return zoom / devicePixelRatio
}

// The zoom at which the whole picture fits the view.
function fitZoom(pictureWidth, pictureHeight, viewWidth, viewHeight, devicePixelRatio) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) {
        return 1
    }
    var zoom = Math.min(viewWidth / pictureWidth, viewHeight / pictureHeight) * devicePixelRatio
    return clamp(zoom, minimumZoom, maximumZoom)
}

function zoomedIn(zoom) {
    return clamp(zoom * zoomStep, minimumZoom, maximumZoom)
}

function zoomedOut(zoom) {
    return clamp(zoom / zoomStep, minimumZoom, maximumZoom)
}

// Division leaves whole numbers a hair off (20 / 0.4 is 50.00000000000001): near enough is
// whole, so that a drag ending on a pixel's edge does not take in the next pixel.
function snapped(value) {
    var whole = Math.round(value)
    return Math.abs(value - whole) < 1e-6 ? whole : value
}

// A view point in picture pixels, fractions kept.
function toPicture(point, scale) {
    return {x: snapped(point.x / scale), y: snapped(point.y / scale)}
}

// Where a box lies on the view.
function toView(box, scale) {
    return {x: box.left * scale, y: box.top * scale, width: box.width * scale, height: box.height * scale}
}

// The box that a drag between two view points covers: every picture pixel the dragged
// rectangle touches, within the picture; null when it covers none.
function boxFromDrag(from, to, scale, pictureWidth, pictureHeight) {
    var a = toPicture(from, scale)
    var b = toPicture(to, scale)
    var left = clamp(Math.floor(Math.min(a.x, b.x)), 0, pictureWidth)
    var top = clamp(Math.floor(Math.min(a.y, b.y)), 0, pictureHeight)
    var right = clamp(Math.ceil(Math.max(a.x, b.x)), 0, pictureWidth)
    var bottom = clamp(Math.ceil(Math.max(a.y, b.y)), 0, pictureHeight)
    if (right - left < 1 || bottom - top < 1) {
        return null
    }
    return {left: left, top: top, width: right - left, height: bottom - top}
}

// The index of the topmost box under a view point, or -1.
function boxAt(boxes, point, scale) {
    var p = toPicture(point, scale)
    for (var i = boxes.length - 1; i >= 0; --i) {
        var box = boxes[i]
        if (p.x >= box.left && p.x < box.left + box.width && p.y >= box.top && p.y < box.top + box.height) {
            return i
        }
    }
    return -1
}

// The box after or before the selected one, going round; -1 when there is none.
function nextIndex(count, selected, step) {
    if (count === 0) {
        return -1
    }
    if (selected < 0) {
        return step > 0 ? 0 : count - 1
    }
    return (selected + step + count) % count
}
