import QtQuick 2.15
import QtQuick.Controls 2.15

// A button that sends a request: while the request is under way it takes no presses and
// turns an indicator at its right end.
Button {
    id: button

    property bool busy: false

    enabled: !busy

    BusyIndicator {
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 4
        height: parent.height - 8
        width: height
        padding: 2
        // In full colour although the button it turns in is disabled.
        palette.text: "#1e88e5"
        running: button.busy
        visible: running
    }
}
