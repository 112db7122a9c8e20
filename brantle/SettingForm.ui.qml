import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Chooses the assessment page's background; covers that page while it is open.
Pane {
    id: form

    property string selectedFileName
    property alias backgroundlistView: backgroundlistView

    signal backgroundChosen(string fileName)

    background: Rectangle {
        color: "#fafafa"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Label {
            id: backgroundLabel
            font.pointSize: 14
            font.bold: true
            text: qsTr("Background:")
        }

        ListView {
            id: backgroundlistView
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: BackgroundListModel {
            }
            delegate: BackgroundListDelegate {
                selectedFileName: form.selectedFileName
                onChosen: form.backgroundChosen(fileName)
            }
            ScrollBar.vertical: ScrollBar {
            }
        }

        Button {
            id: generatebutton
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 160
            text: qsTr("OK")
            onClicked: {
                console.warn("list view width: " + backgroundlistView.width + ", content width: "
                             + backgroundlistView.contentWidth)
                form.visible = false
            }
        }
    }
}
