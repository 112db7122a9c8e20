import QtQuick 2.15

// One transaction of the sell-out grid, green for a purchase and red for a sale.
Item {
    id: cell

    readonly property color tint: model.type === "buy" ? "green" : "red"
    readonly property var typeNames: ({buy: qsTr("Buy"), sell: qsTr("Sell")})

    width: GridView.view ? GridView.view.cellWidth : 160
    height: GridView.view ? GridView.view.cellHeight : 64

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: 6
        color: "#e6ffffff"
        border.color: cell.tint

        Column {
            anchors.centerIn: parent

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: cell.typeNames[model.type] || model.type
                font.bold: true
                color: cell.tint
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: model.price + " × " + model.amount
                font.bold: true
                color: cell.tint
            }
        }
    }
}
