import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Asks for one purchase or sale to add to the sell-out list.
Dialog {
    id: dialog

    property alias buyRadioButton: buyRadioButton
    property alias sellRadioButton: sellRadioButton
    property alias initialMoneyspinBox: initialMoneyspinBox
    property alias amountMoneyspinBox: amountMoneyspinBox

    title: qsTr("Add transaction")
    standardButtons: Dialog.Ok | Dialog.Cancel
    modal: true
    parent: Overlay.overlay
    width: Math.min(parent.width - 40, 360)
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 3)

    GridLayout {
        anchors.fill: parent
        columns: 2
        columnSpacing: 12
        rowSpacing: 8

        Label {
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            text: qsTr("Type:")
        }
        RowLayout {
            RadioButton {
                id: buyRadioButton
                checked: true
                text: qsTr("Buy")
            }
            RadioButton {
                id: sellRadioButton
                text: qsTr("Sell")
            }
        }

        Label {
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            text: qsTr("Price:")
        }
        DecimalSpinBox {
            id: initialMoneyspinBox
            Layout.fillWidth: true
        }

        Label {
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            text: qsTr("Amount:")
        }
        SpinBox {
            id: amountMoneyspinBox
            Layout.fillWidth: true
            from: 0
            to: 999999
            stepSize: 100
            value: 108600
            editable: true
        }
    }
}
