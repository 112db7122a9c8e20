import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.settings 1.1
import "messageStrings.zzaqtl.js" as MessageStringObject
import "pageLogic.js" as PageLogic

// Brantle's page: assessing one stock, selling out a list of transactions, and the effect
// of averaging a position down.
ChannelWindow {
    id: window

    property var messageStringObject: new MessageStringObject.MessageStringObject()
    property alias mainUi: mainUi
    property alias settingUi: settingUi
    property alias sellOutPage: sellOutPage
    property alias fixPricePage: fixPricePage
    property alias bar: bar
    property alias connectionStatusIcon: connectionStatusIcon
    property alias assessment: assessment
    property alias stockCodeRequest: stockCodeRequest
    // What the page says when not even the back end could report on a request.
    readonly property string noAnswerMessage: "No answer from the assess-stock server"

    width: 540
    height: 1140
    minimumHeight: 740
    title: qsTr("Vantix")
    traceSocketStatus: true

    settings: Settings {
        property string webSocketServerUrl: "ws://127.0.0.1:9502"
        property string backgroundImage: "foc02.414.webp"
        property string transactionListJson: ""
        property int currentTabIndex: 0
        property int targetProfit: 1838
        property int holdPriceValue: 3111
        property int holdAmount: 24400
        property int fixLowPriceValue: 2990
        property int fixHighPriceValue: 3170
        property int fixMoneyAmount: 10000
    }

    function messageText(message) {
        return PageLogic.translatedMessage(messageStringObject.messageMap, message)
    }

    // Start: nothing is sent while the previous assessment is under way.
    function generateRandomNumber() {
        if (assessment.busy) {
            return
        }
        var stockCode = mainUi.stockCodetextInput.text
        var initialMoney = mainUi.initialMoneyspinBox.value
        var targetProfit = mainUi.targetProfitspinBox.value
        mainUi.resultlabel.text = ""
        if (core) {
            assessment.begin()
            core.assessOneStock(stockCode, initialMoney, targetProfit)
        }
        console.warn("introduction from json: " + messageText("Assess the short term oppotunity of one stock"))
    }

    function requestRandomStockCode() {
        if (core && !stockCodeRequest.busy) {
            stockCodeRequest.begin()
            core.generateRandomStockCode()
        }
    }

    function copyStockCodeToClipboard() {
        if (core) {
            core.writeClipboard(mainUi.stockCodetextInput.text)
        }
    }

    function showSettingPage() {
        settingUi.visible = true
    }

    function processAssessOneStockResponseEvent(holdDateAmount, holdProfit, buyInPrice, sellPrice, averageBuyAmount) {
        console.log("profit: " + holdProfit + ", price: " + buyInPrice)
        assessment.end()
        mainUi.estimatedProfitlabel2.text = PageLogic.roundToCents(holdProfit)
        mainUi.estimatedBuyInPricelabel3.text = PageLogic.roundToCents(buyInPrice)
        mainUi.sellPricelabel.text = PageLogic.roundToCents(sellPrice)
        mainUi.buyAmountricelabel.text = averageBuyAmount
    }

    // An error names no request, so it ends every request under way and shows on the page of
    // each; one that ends none shows on the assessment form.
    function processErrorOccurredEvent(errorCode, errorMessage) {
        var message = messageText(errorMessage)
        var onMainForm = assessment.busy || stockCodeRequest.busy
                || !(sellOutPage.request.busy || fixPricePage.request.busy)
        if (sellOutPage.request.busy) {
            sellOutPage.showError(message)
        }
        if (fixPricePage.request.busy) {
            fixPricePage.showError(message)
        }
        if (onMainForm) {
            assessment.end()
            stockCodeRequest.end()
            mainUi.resultlabel.text = message
        }
    }

    function processRandomStockCodeResponseEvent(stockCode) {
        stockCodeRequest.end()
        mainUi.stockCodetextInput.text = stockCode
    }

    function processCalculateSellOutPriceResponseEvent(quitFixPrice, quitSellPrice, fixPrice, sellPrice) {
        sellOutPage.showSellOutPrices(quitFixPrice, quitSellPrice, fixPrice, sellPrice)
    }

    function processCalculateFixEffectResponseEvent(fixEffectJson) {
        fixPricePage.showFixEffects(fixEffectJson)
    }

    function processWebSocketDisconnectedEvent() {
        connectionStatusIcon.lost = true
        connectionStatusIcon.source = "qrc:/dialog-error.svg"
    }

    onCoreReady: {
        core.assessOneStockResponseEvent.connect(processAssessOneStockResponseEvent)
        core.errorOccurredEvent.connect(processErrorOccurredEvent)
        core.randomStockCodeResponseEvent.connect(processRandomStockCodeResponseEvent)
        core.calculateSellOutPriceResponseEvent.connect(processCalculateSellOutPriceResponseEvent)
        core.calculateFixEffectResponseEvent.connect(processCalculateFixEffectResponseEvent)
        core.webSocketDisconnectedEvent.connect(processWebSocketDisconnectedEvent)
    }

    PendingRequest {
        id: assessment
        onExpired: mainUi.resultlabel.text = messageText(noAnswerMessage)
    }

    PendingRequest {
        id: stockCodeRequest
        onExpired: mainUi.resultlabel.text = messageText(noAnswerMessage)
    }

    onChannelReady: console.warn("message string object: " + JSON.stringify(messageStringObject.messageStringObject))
    Component.onCompleted: sellOutPage.loadTransactionList()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            TabBar {
                id: bar
                Layout.fillWidth: true
                currentIndex: settings.currentTabIndex
                onCurrentIndexChanged: settings.currentTabIndex = currentIndex

                TabButton {
                    text: qsTr("Short buy in")
                }
                TabButton {
                    text: qsTr("Sell out")
                }
                TabButton {
                    text: qsTr("Fix")
                }
                TabButton {
                    text: qsTr("High frequency")
                }
            }

            ConnectionStatusIcon {
                id: connectionStatusIcon
                Layout.preferredWidth: bar.height
                Layout.preferredHeight: bar.height
            }
        }

        StackLayout {
            id: stackedLayout
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: bar.currentIndex

            Item {
                MainForm {
                    id: mainUi
                    anchors.fill: parent
                    backgroundimage.source: "qrc:/" + settings.backgroundImage
                    targetProfitspinBox.value: settings.targetProfit
                    targetProfitspinBox.onValueModified: settings.targetProfit = mainUi.targetProfitspinBox.value
                    stockCodetextInput.onTextChanged: copyStockCodeToClipboard()
                    innerShadow.onClicked: requestRandomStockCode()
                    innerShadow.busy: stockCodeRequest.busy
                    generatebutton.onClicked: generateRandomNumber()
                    generatebutton.busy: assessment.busy
                    settingmouseArea.onClicked: showSettingPage()
                }

                SettingForm {
                    id: settingUi
                    anchors.fill: parent
                    visible: false
                    selectedFileName: settings.backgroundImage
                    onBackgroundChosen: settings.backgroundImage = fileName
                }
            }

            SellOutPage {
                id: sellOutPage
                settings: window.settings
                core: window.core
                request.onExpired: sellOutPage.showError(messageText(noAnswerMessage))
            }

            FixPricePage {
                id: fixPricePage
                settings: window.settings
                core: window.core
                request.onExpired: fixPricePage.showError(messageText(noAnswerMessage))
            }
        }
    }
}
