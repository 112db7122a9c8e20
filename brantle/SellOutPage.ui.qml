import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "pageLogic.js" as PageLogic

// The sell-out page: a list of purchases and sales, kept in the settings store, and the
// prices at which selling out reaches the target profit.
Item {
    id: page

    // The page settings (transactionListJson, targetProfit) and the back end's core.
    property QtObject settings
    property var core
    property alias transactionListModel: transactionListModel
    property alias backgroundlistView: backgroundlistView
    property alias newTransactionDialog: newTransactionDialog
    property alias addTransactionbutton: addTransactionbutton
    property alias clearnTransactionsbutton: clearnTransactionsbutton
    property alias targetProfitspinBox: targetProfitspinBox
    property alias calculateSellOutPricebutton: calculateSellOutPricebutton
    property alias sellPriceelement2: sellPriceelement2
    property alias fixPriceelement4: fixPriceelement4
    property alias quitSellPriceelement6: quitSellPriceelement6
    property alias quitFixPriceelement8: quitFixPriceelement8
    property alias request: request
    property alias errorlabel: errorBanner.label

    function addTransaction() {
        transactionListModel.append({
                                        type: newTransactionDialog.buyRadioButton.checked ? "buy" : "sell",
                                        price: newTransactionDialog.initialMoneyspinBox.realValue,
                                        amount: newTransactionDialog.amountMoneyspinBox.value
                                    })
        console.log("modle count: " + transactionListModel.count)
        saveTransactionList()
    }

    function saveTransactionList() {
        settings.transactionListJson = constructTransactionListJson()
    }

    function clearnTransactionList() {
        transactionListModel.clear()
        saveTransactionList()
    }

    function loadTransactionList() {
        PageLogic.appendTransactions(transactionListModel, settings.transactionListJson)
    }

    function constructTransactionListJson() {
        return PageLogic.transactionListJson(transactionListModel, targetProfitspinBox.value)
    }

    // Nothing is sent while the previous request is under way.
    function requestCalculateSellOutPrice() {
        if (request.busy) {
            return
        }
        var text = constructTransactionListJson()
        console.warn("request information string:" + text)
        if (core) {
            errorlabel.text = ""
            request.begin()
            core.calculateSellOutPrice(text)
        }
    }

    // The four prices of a sell-out answer, in cents.
    function showSellOutPrices(quitFixPrice, quitSellPrice, fixPrice, sellPrice) {
        request.end()
        errorlabel.text = ""
        sellPriceelement2.text = PageLogic.roundToCents(sellPrice)
        fixPriceelement4.text = PageLogic.roundToCents(fixPrice)
        quitSellPriceelement6.text = PageLogic.roundToCents(quitSellPrice)
        quitFixPriceelement8.text = PageLogic.roundToCents(quitFixPrice)
    }

    // Ends the request under way, if any, with the message.
    function showError(message) {
        request.end()
        errorlabel.text = message
    }

    PendingRequest {
        id: request
    }

    Image {
        id: backgroundimage
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        source: "qrc:/sellout.414.webp"
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Label {
            id: instructionlabel
            font.pointSize: 14
            font.bold: true
            text: qsTr("Transaction list:")
        }

        GridView {
            id: backgroundlistView
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 140
            clip: true
            cellWidth: Math.floor(width / 3)
            cellHeight: 64
            model: TransactionListModel {
                id: transactionListModel
            }
            delegate: TransactionListDelegate {
            }
            ScrollBar.vertical: ScrollBar {
            }

            add: Transition {
                NumberAnimation {
                    properties: "opacity,scale"
                    from: 0
                    to: 1
                    duration: 400
                }
            }
            displaced: Transition {
                NumberAnimation {
                    properties: "x,y"
                    duration: 400
                    easing.type: Easing.OutBounce
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Button {
                id: addTransactionbutton
                Layout.fillWidth: true
                text: qsTr("Add Transaction")
                onClicked: newTransactionDialog.open()
            }
            Button {
                id: clearnTransactionsbutton
                Layout.fillWidth: true
                text: qsTr("Clear transactions")
                onClicked: page.clearnTransactionList()
            }
        }

        Pane {
            Layout.fillWidth: true
            background: Rectangle {
                radius: 8
                color: "#d9ffffff"
            }

            GridLayout {
                anchors.fill: parent
                columns: 2
                columnSpacing: 12
                rowSpacing: 8

                Label {
                    id: targetProfitlabel
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    text: qsTr("Target profit:")
                }
                SpinBox {
                    id: targetProfitspinBox
                    Layout.fillWidth: true
                    from: 0
                    to: 99999
                    editable: true
                    value: page.settings ? page.settings.targetProfit : 0
                    onValueModified: {
                        console.warn("value: " + value)
                        page.settings.targetProfit = value
                    }
                }

                BusyButton {
                    id: calculateSellOutPricebutton
                    busy: request.busy
                    Layout.columnSpan: 2
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 160
                    text: qsTr("OK")
                    onClicked: {
                        console.warn("generate button clicked")
                        page.requestCalculateSellOutPrice()
                    }
                }

                Text {
                    id: sellPromptelement1
                    Layout.alignment: Qt.AlignRight
                    text: qsTr("Sell price:")
                }
                Text {
                    id: sellPriceelement2
                    Layout.fillWidth: true
                    font.bold: true
                }
                Text {
                    id: fixPromptelement3
                    Layout.alignment: Qt.AlignRight
                    text: qsTr("Fix price:")
                }
                Text {
                    id: fixPriceelement4
                    Layout.fillWidth: true
                    font.bold: true
                }
                Text {
                    id: quitSellPromptelement5
                    Layout.alignment: Qt.AlignRight
                    text: qsTr("Quit sell price:")
                }
                Text {
                    id: quitSellPriceelement6
                    Layout.fillWidth: true
                    font.bold: true
                }
                Text {
                    id: quitFixPromptelement7
                    Layout.alignment: Qt.AlignRight
                    text: qsTr("Quit fix price:")
                }
                Text {
                    id: quitFixPriceelement8
                    Layout.fillWidth: true
                    font.bold: true
                }
            }
        }

        ErrorBanner {
            id: errorBanner
            Layout.fillWidth: true
        }
    }

    NewTransactionDialog {
        id: newTransactionDialog
        onAccepted: page.addTransaction()
    }
}
