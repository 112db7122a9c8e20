import QtQuick 2.15
import QtWebSockets 1.15
import "qrc:/qtwebchannel/qwebchannel.js" as WebChannel

// A page stand-in for the tests: opens the web channel with Qt's own client script, exactly
// as the programs' pages do, and reports every signal of core, and of every other object
// published beside it under "<object>.<signal>".
QtObject {
    id: client

    property url url
    property bool ready: false
    property var core: null
    property var objects: ({})
    property var objectNames: []
    property var methodNames: []
    property var signalNames: []
    // Members of the client script's proxy object that are not part of core.
    readonly property var scriptMembers: ["unwrapQObject", "unwrapProperties", "propertyUpdate", "signalEmitted"]

    signal event(string name, var args)

    // name is a method of core, or "<object>.<method>" of another published object.
    function call(name, args) {
        var dot = name.indexOf(".")
        var target = dot < 0 ? client.core : client.objects[name.slice(0, dot)]
        var method = name.slice(dot + 1)
        target[method].apply(target, args)
    }

    function describe(object) {
        var methods = []
        var signals = []
        for (var name in object) {
            // The client script also lists every member under its full signature.
            if (name.indexOf("__") === 0 || name.indexOf("(") >= 0 || client.scriptMembers.indexOf(name) >= 0) {
                continue
            }
            var member = object[name]
            if (typeof member === "function") {
                methods.push(name)
            } else if (member && typeof member.connect === "function") {
                signals.push(name)
            }
        }
        return {methods: methods, signals: signals}
    }

    function listen(object, name, eventName) {
        object[name].connect(function () {
            client.event(eventName, Array.prototype.slice.call(arguments))
        })
    }

    function listenToAll(object, prefix) {
        var signals = client.describe(object).signals
        for (var i = 0; i < signals.length; ++i) {
            if (signals[i] !== "destroyed") {
                client.listen(object, signals[i], prefix + signals[i])
            }
        }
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
                client.objects = channel.objects
                client.objectNames = Object.keys(channel.objects)
                client.core = channel.objects.core
                var members = client.describe(client.core)
                client.methodNames = members.methods
                client.signalNames = members.signals
                for (var name in channel.objects) {
                    client.listenToAll(channel.objects[name], name === "core" ? "" : name + ".")
                }
                client.ready = true
            })
        }
    }
}
