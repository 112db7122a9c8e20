import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The last error of a form, with a red cross; hidden while there is none.
Frame {
    id: banner

    property alias label: label

    visible: label.text.length > 0
    background: Rectangle {
        radius: 8
        color: "#ecffffff"
        border.color: "#d32f2f"
    }

    RowLayout {
        anchors.fill: parent
        spacing: 10

        Image {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            sourceSize.width: 48
            source: "qrc:/red-wrong-cross-hi.png"
        }
        Label {
            id: label
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: "#c62828"
        }
    }
}
