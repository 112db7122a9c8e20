import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The assessment form: a stock, the money and the profit aimed at, and what the server
// expects of it.
Item {
    id: form

    property alias backgroundimage: backgroundimage
    property alias numberlabel: numberlabel
    property alias instructionlabel: instructionlabel
    property alias stockCodetextInput: stockCodetextInput
    property alias innerShadow: innerShadow
    property alias initialMoneyspinBox: initialMoneyspinBox
    property alias targetProfitspinBox: targetProfitspinBox
    property alias generatebutton: generatebutton
    property alias estimatedProfitlabel2: estimatedProfitlabel2
    property alias estimatedBuyInPricelabel3: estimatedBuyInPricelabel3
    property alias sellPricelabel: sellPricelabel
    property alias buyAmountricelabel: buyAmountricelabel
    property alias resultlabel: frame.label
    property alias settingmouseArea: settingmouseArea

    Image {
        id: backgroundimage
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        source: "qrc:/foc02.414.webp"
    }

    Image {
        id: settingimage
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        width: 36
        height: 36
        sourceSize.width: 72
        sourceSize.height: 72
        source: "qrc:/settings.svg"

        MouseArea {
            id: settingmouseArea
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
        }
    }

    ColumnLayout {
        anchors.top: settingimage.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 24
        spacing: 16

        Label {
            id: numberlabel
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pointSize: 18
            font.bold: true
            text: qsTr("Assess the short term oppotunity of one stock")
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
                rowSpacing: 10

                Label {
                    id: instructionlabel
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    text: qsTr("Stock code:")
                }
                RowLayout {
                    Layout.fillWidth: true

                    TextField {
                        id: stockCodetextInput
                        Layout.fillWidth: true
                        selectByMouse: true
                        text: qsTr("603183")
                    }
                    BusyButton {
                        id: innerShadow
                        Layout.preferredWidth: stockCodetextInput.height
                        Layout.preferredHeight: stockCodetextInput.height
                        padding: 4

                        contentItem: Image {
                            id: correctimage
                            fillMode: Image.PreserveAspectFit
                            sourceSize.width: 96
                            source: "qrc:/dice-png-27640.png"
                            opacity: innerShadow.busy ? 0.3 : 1
                        }
                    }
                }

                Label {
                    id: initialMoneylabel
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    text: qsTr("Initial money:")
                }
                SpinBox {
                    id: initialMoneyspinBox
                    Layout.fillWidth: true
                    from: 0
                    to: 999999
                    value: 108615
                    editable: true
                }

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
                }
            }
        }

        BusyButton {
            id: generatebutton
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 200
            font.pointSize: 14
            text: qsTr("Start")
            icon.source: "qrc:/Start.png"
            icon.color: "transparent"
            icon.width: 28
            icon.height: 28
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
                rowSpacing: 10

                Label {
                    id: estimatedProfitlabel
                    Layout.alignment: Qt.AlignRight
                    text: qsTr("Estimated profit:")
                }
                Label {
                    id: estimatedProfitlabel2
                    Layout.fillWidth: true
                    font.bold: true
                }

                Label {
                    id: estimatedBuyInPricelabel1
                    Layout.alignment: Qt.AlignRight
                    text: qsTr("Estimated buy in price:")
                }
                Label {
                    id: estimatedBuyInPricelabel3
                    Layout.fillWidth: true
                    font.bold: true
                }

                Label {
                    id: sellPricePromptlabel
                    Layout.alignment: Qt.AlignRight
                    text: qsTr("Estimated sell price:")
                }
                Label {
                    id: sellPricelabel
                    Layout.fillWidth: true
                    font.bold: true
                }

                Label {
                    id: buyAmountricePromptlabel
                    Layout.alignment: Qt.AlignRight
                    text: qsTr("Estimated buy amount:")
                }
                Label {
                    id: buyAmountricelabel
                    Layout.fillWidth: true
                    font.bold: true
                }
            }
        }

        ErrorBanner {
            id: frame
            Layout.fillWidth: true
        }
    }
}
