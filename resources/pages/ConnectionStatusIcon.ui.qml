import QtQuick 2.15
import QtQuick.Controls 2.15

// The state of the assess-stock connection at the end of the tab bar; hovering names it.
Item {
    id: connectionStatusIcon

    property bool lost: false
    property alias source: settingimage.source

    Image {
        id: settingimage
        anchors.fill: parent
        anchors.margins: parent.height / 6
        fillMode: Image.PreserveAspectFit
        sourceSize.width: width * 2
        sourceSize.height: height * 2
        source: "qrc:/dialog-positive.svg"
    }

    MouseArea {
        id: settingmouseArea
        anchors.fill: parent
        hoverEnabled: true
        ToolTip.visible: containsMouse
        ToolTip.text: connectionStatusIcon.lost ? qsTr("The assess-stock server is unreachable")
                                                : qsTr("Assess-stock server")
    }
}
