import QtQuick 2.15
import QtWebSockets 1.15
import "qrc:/qtwebchannel/qwebchannel.js" as WebChannel

// A page stand-in for the tests: opens the web channel with Qt's own client script, exactly
// as the programs' pages do, and reports every signal of core.
QtObject {
    id: client

    property url url
    property bool ready: false
    property var core: null
    property var methodNames: []
    property var signalNames: []
    // Members of the client script's proxy object that are not part of core.
    readonly property var scriptMembers: ["unwrapQObject", "unwrapProperties", "propertyUpdate", "signalEmitted"]

    signal event(string name, var args)

    function call(name, args) {
        client.core[name].apply(client.core, args)
    }

    function describe(core) {
        var methods = []
        var signals = []
        for (var name in core) {
            // The client script also lists every member under its full signature.
            if (name.indexOf("__") === 0 || name.indexOf("(") >= 0 || client.scriptMembers.indexOf(name) >= 0) {
                continue
            }
            var member = core[name]
            if (typeof member === "function") {
                methods.push(name)
            } else if (member && typeof member.connect === "function") {
                signals.push(name)
            }
        }
        client.methodNames = methods
        client.signalNames = signals
    }

    function listen(core, name) {
        core[name].connect(function () {
            client.event(name, Array.prototype.slice.call(arguments))
        })
    }

    property WebSocket socket: WebSocket {
        property var send: function (message) {
            client.socket.sendTextMessage(message)
        }
        property var onmessage

        url: client.url
        active: true
        onTextMessageReceived: client.socket.onmessage({data: message})
        onStatusChanged: {
            if (status !== WebSocket.Open) {
                return
            }
            new WebChannel.QWebChannel(client.socket, function (channel) {
                client.core = channel.objects.core
                client.describe(client.core)
                for (var i = 0; i < client.signalNames.length; ++i) {
                    if (client.signalNames[i] !== "destroyed") {
                        client.listen(client.core, client.signalNames[i])
                    }
                }
                client.ready = true
            })
        }
    }
}
