import QtQuick 2.15
import QtQuick.Controls 2.15

// One background of the setting form: a preview, its name, and a green ring that is
// filled while it is the chosen one.
RadioDelegate {
    id: delegate

    property string selectedFileName
    readonly property color ringColor: delegate.down ? "#17a81a" : "#21be2b"

    signal chosen(string fileName)

    width: ListView.view ? ListView.view.width : implicitWidth
    checked: model.fileName === selectedFileName
    text: model.name
    font.bold: true
    onToggled: {
        if (checked) {
            chosen(model.fileName)
        }
    }

    contentItem: Row {
        spacing: 12
        rightPadding: delegate.indicator.width + delegate.spacing

        Image {
            width: 48
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/" + model.fileName
            sourceSize.width: 96
            fillMode: Image.PreserveAspectCrop
            clip: true
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: delegate.text
            font: delegate.font
            color: delegate.palette.text
        }
    }

    indicator: Rectangle {
        implicitWidth: 26
        implicitHeight: 26
        x: delegate.width - width - delegate.rightPadding
        y: (delegate.height - height) / 2
        radius: 13
        color: "transparent"
        border.color: delegate.ringColor

        Rectangle {
            width: 14
            height: 14
            anchors.centerIn: parent
            radius: 7
            color: delegate.ringColor
            visible: delegate.checked
        }
    }
}
