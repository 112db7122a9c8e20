import QtQuick 2.15

// One request of a page, under way from begin() until its answer or an error ends it; while
// it is, the page sends no second one. The back end reports every request that gets no
// answer after 5 s, so expired() only fires when no report can come at all (the page lost
// its own bridge, say) and nothing stays busy for good.
Timer {
    id: request

    property bool busy: false

    signal expired

    function begin() {
        busy = true
        restart()
    }

    function end() {
        busy = false
        stop()
    }

    interval: 7000
    onTriggered: {
        busy = false
        expired()
    }
}
