import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The masking form: the picture on the right, the way to choose it on the left.
Item {
    id: form

    property alias backgroundimage: backgroundimage
    property alias numberlabel: numberlabel
    property alias instructionlabel: instructionlabel
    property alias stockCodetextInput: stockCodetextInput
    property alias innerShadow: innerShadow
    property alias maskedImage: maskedImage
    property alias saveImageShadow: saveImageShadow
    property alias estimatedProfitlabel2: estimatedProfitlabel2
    property alias imageDropArea: imageDropArea
    property alias resultlabel: resultlabel
    property alias countLabel: countLabel
    property alias reviewButton: reviewButton
    property alias busyIndicator: busyIndicator

    Image {
        id: backgroundimage
        anchors.fill: parent
        fillMode: Image.Tile
    }

    Label {
        id: numberlabel
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 2 * (saveImageShadow.width + 16)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        font.pointSize: 20
        text: qsTr("Mask faces in the picture")
    }

    ColumnLayout {
        id: chooser
        anchors.left: parent.left
        anchors.top: numberlabel.bottom
        anchors.bottom: parent.bottom
        anchors.margins: 10
        width: parent.width * 0.55
        spacing: 8

        Label {
            id: instructionlabel
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Drag picture file to this window, or browse the picture file:")
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            TextField {
                id: stockCodetextInput
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                placeholderText: "Browse the file "
            }

            Button {
                id: innerShadow
                Layout.preferredWidth: stockCodetextInput.height
                Layout.preferredHeight: stockCodetextInput.height
                padding: 4
                icon.source: "qrc:/Folder_open.40.png"
                icon.color: "transparent"
                icon.width: width - 2 * padding
                icon.height: height - 2 * padding
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            Label {
                id: countLabel
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            Button {
                id: reviewButton
                visible: false
                text: qsTr("Review…")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: text + " (Ctrl+R)"
            }
        }

        Label {
            id: resultlabel
            Layout.fillWidth: true
            color: "#c62828"
            elide: Text.ElideRight
            visible: text.length > 0
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Image {
        id: maskedImage
        anchors.left: chooser.right
        anchors.right: parent.right
        anchors.top: numberlabel.bottom
        anchors.bottom: parent.bottom
        anchors.margins: 10
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        // Decoded no larger than the box shows it: a 12-megapixel photo would otherwise be
        // held whole, 48 MB, to be drawn a few hundred pixels wide.
        sourceSize.width: width
        sourceSize.height: height
        // Every masked picture gets a new file, but a file of an earlier run may carry
        // the same name.
        cache: false
    }

    BusyIndicator {
        id: busyIndicator
        anchors.centerIn: maskedImage
        running: false
    }

    Button {
        id: saveImageShadow
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        width: 40
        height: 40
        padding: 4
        visible: false
        icon.source: "qrc:/Save.png"
        icon.color: "transparent"
        icon.width: width - 2 * padding
        icon.height: height - 2 * padding
    }

    Label {
        id: estimatedProfitlabel2
        visible: false
    }

    DropArea {
        id: imageDropArea
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.color: "#2f5d8a"
            border.width: 3
            visible: imageDropArea.containsDrag
        }
    }
}
