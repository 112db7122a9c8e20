import QtQuick 2.15
import QtQuick.Controls 2.15

ChannelWindow {
    id: window

    width: 540
    height: 240
    title: qsTr("Quillet")
    defaultServerUrl: "ws://127.0.0.1:1926"
    defaultBackgroundImage: "tile.webp"

    function processErrorOccurredEvent(errorCode, errorMessage) {
        console.log("processErrorOccurredEvent, errorCode: " + errorCode + ", errorMessage: " + errorMessage)
    }

    function processWebSocketDisconnectedEvent() {
    }

    function processMd5result(md5Sresult, gotResult) {
        console.log("file path: " + md5Sresult)
    }

    onCoreReady: {
        core.errorOccurredEvent.connect(processErrorOccurredEvent)
        core.webSocketDisconnectedEvent.connect(processWebSocketDisconnectedEvent)
        core.md5ResultEvent.connect(processMd5result)
    }
}
