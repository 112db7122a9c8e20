import QtQuick 2.15
import "pageLogic.js" as PageLogic

// One fix price of the fix-effect grid with the sell price it leads to, both shown to the cent.
Item {
    width: GridView.view ? GridView.view.cellWidth : 160
    height: GridView.view ? GridView.view.cellHeight : 64

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: 6
        color: "#e6ffffff"
        border.color: "#2f5d8a"

        Column {
            anchors.centerIn: parent

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Fix price:") + " " + PageLogic.roundToCents(model.fixPrice).toFixed(2)
                font.bold: true
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Sell price:") + " " + PageLogic.roundToCents(model.sellPrice).toFixed(2)
                font.bold: true
            }
        }
    }
}
