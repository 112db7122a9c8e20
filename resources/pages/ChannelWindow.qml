import QtQuick 2.15
import QtQuick.Controls 2.15
import QtWebSockets 1.15
import Qt.labs.settings 1.1
import "qrc:/qtwebchannel/qwebchannel.js" as WebChannel

// The window both pages share: it connects to the program's bridge, opens the web channel
// on it and hands the published object to the page.
ApplicationWindow {
    id: root

    property var channel
    property var core
    // The page's own settings store; it holds at least webSocketServerUrl.
    property Settings settings
    // The bridge's secret, which the program gives its own page; no other page can connect.
    property string bridgeToken
    property bool traceSocketStatus: false
    property alias socket: socket

    // The page connects its handlers to core here; the built-in photo copy is asked for
    // right after, then channelReady follows.
    signal coreReady(var core)
    signal channelReady

    visible: true

    // The bridge's address with the secret that opens it.
    function bridgeUrl(base) {
        var text = base.toString()
        return text + (text.endsWith("/") ? "" : "/") + "?token=" + bridgeToken
    }

    // A lost bridge is asked for again after a pause rather than in a tight loop.
    Timer {
        id: reconnectTimer
        interval: 1000
        onTriggered: {
            socket.active = false
            socket.active = true
        }
    }

    WebSocket {
        id: socket

        // What qwebchannel.js needs from a transport.
        property var send: function (message) {
            socket.sendTextMessage(message)
        }
        property var onmessage

        url: root.settings ? root.bridgeUrl(root.settings.webSocketServerUrl) : ""
        active: true

        onTextMessageReceived: {
            if (socket.onmessage) {
                socket.onmessage({data: message})
            }
        }
        onStatusChanged: {
            if (root.traceSocketStatus) {
                // The address without the secret: console lines end up in the log files.
                console.log("Web socket status: " + socket.status + ", url: " + root.settings.webSocketServerUrl)
            }
            if (socket.status === WebSocket.Error || socket.status === WebSocket.Closed) {
                // Calls made until the channel is open again go nowhere rather than into
                // a dead socket.
                root.core = null
            }
            if (socket.status === WebSocket.Error) {
                reconnectTimer.start()
            } else if (socket.status === WebSocket.Closed) {
                if (root.traceSocketStatus) {
                    console.log("Triggerring reconnecting.")
                }
                reconnectTimer.start()
            } else if (socket.status === WebSocket.Open) {
                new WebChannel.QWebChannel(socket, function (channel) {
                    root.channel = channel
                    root.core = channel.objects.core
                    root.coreReady(root.core)
                    root.core.savePhoto()
                    root.channelReady()
                })
            }
        }
    }
}
