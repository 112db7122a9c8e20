import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "pageLogic.js" as PageLogic

// The fix page: what averaging a held position down within a price range leads to.
Item {
    id: page

    // The page settings (holdPriceValue, holdAmount, fixLowPriceValue, fixHighPriceValue,
    // fixMoneyAmount, targetProfit) and the back end's core.
    property QtObject settings
    property var core
    property alias initialMoneyspinBox: initialMoneyspinBox
    property alias amountMoneyspinBox: amountMoneyspinBox
    property alias fixLowPriceMoneyspinBox: fixLowPriceMoneyspinBox
    property alias fixHighPriceMoneyspinBox: fixHighPriceMoneyspinBox
    property alias fixMoneytProfitspinBox: fixMoneytProfitspinBox
    property alias targetProfitspinBox: targetProfitspinBox
    property alias calculateSellOutPricebutton: calculateSellOutPricebutton
    property alias fixEffectListModel: fixEffectListModel
    property alias backgroundlistView: backgroundlistView
    property alias request: request
    property alias errorlabel: errorBanner.label

    // Nothing is sent while the previous request is under way.
    function requestCalculateFixEffect() {
        if (request.busy) {
            return
        }
        console.warn("generate button clicked")
        if (core) {
            errorlabel.text = ""
            request.begin()
            core.calculateFixEffect(targetProfitspinBox.value, initialMoneyspinBox.realValue,
                                    amountMoneyspinBox.value, fixLowPriceMoneyspinBox.realValue,
                                    fixHighPriceMoneyspinBox.realValue, fixMoneytProfitspinBox.value)
        }
        storeBoxes()
    }

    function storeBoxes() {
        settings.targetProfit = targetProfitspinBox.value
        settings.holdPriceValue = initialMoneyspinBox.value
        settings.holdAmount = amountMoneyspinBox.value
        settings.fixLowPriceValue = fixLowPriceMoneyspinBox.value
        settings.fixHighPriceValue = fixHighPriceMoneyspinBox.value
        settings.fixMoneyAmount = fixMoneytProfitspinBox.value
    }

    function showFixEffects(fixEffectJson) {
        request.end()
        errorlabel.text = ""
        PageLogic.showFixEffects(fixEffectListModel, fixEffectJson)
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
        source: "qrc:/fixprice.414.webp"
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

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
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    text: qsTr("Hold price:")
                }
                DecimalSpinBox {
                    id: initialMoneyspinBox
                    Layout.fillWidth: true
                    value: page.settings ? page.settings.holdPriceValue : 0
                }

                Label {
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    text: qsTr("Hold amount:")
                }
                SpinBox {
                    id: amountMoneyspinBox
                    Layout.fillWidth: true
                    from: 0
                    to: 999999
                    stepSize: 100
                    editable: true
                    value: page.settings ? page.settings.holdAmount : 0
                }

                Label {
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    text: qsTr("Fix price range:")
                }
                RowLayout {
                    Layout.fillWidth: true

                    DecimalSpinBox {
                        id: fixLowPriceMoneyspinBox
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        value: page.settings ? page.settings.fixLowPriceValue : 0
                    }
                    Label {
                        text: "–"
                    }
                    DecimalSpinBox {
                        id: fixHighPriceMoneyspinBox
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        value: page.settings ? page.settings.fixHighPriceValue : 0
                    }
                }

                Label {
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    text: qsTr("Fix money:")
                }
                SpinBox {
                    id: fixMoneytProfitspinBox
                    Layout.fillWidth: true
                    from: 0
                    to: 999999
                    editable: true
                    value: page.settings ? page.settings.fixMoneyAmount : 0
                }

                Label {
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
                }

                BusyButton {
                    id: calculateSellOutPricebutton
                    busy: request.busy
                    Layout.columnSpan: 2
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 160
                    text: qsTr("OK")
                    onClicked: page.requestCalculateFixEffect()
                }
            }
        }

        ErrorBanner {
            id: errorBanner
            Layout.fillWidth: true
        }

        GridView {
            id: backgroundlistView
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            cellWidth: Math.floor(width / 2)
            cellHeight: 64
            model: FixEffectListModel {
                id: fixEffectListModel
            }
            delegate: FixEffectListDelegate {
            }
            ScrollBar.vertical: ScrollBar {
            }
        }
    }
}
