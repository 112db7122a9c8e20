import QtQuick 2.15
import QtTest 1.15

// Brantle's window with its handlers, fed the events that the back end sends.
TestCase {
    id: testCase
    name: "BrantleWindow"
    when: windowShown

    property var window
    property var calls: []

    // Records every call the page makes on core.
    QtObject {
        id: fakeCore
        function assessOneStock(stockCode, initialMoney, targetProfit) {
            testCase.calls.push(["assessOneStock", stockCode, initialMoney, targetProfit])
        }
        function generateRandomStockCode() {
            testCase.calls.push(["generateRandomStockCode"])
        }
        function writeClipboard(text) {
            testCase.calls.push(["writeClipboard", text])
        }
    }

    function init() {
        calls = []
        window = openWindow()
    }

    function openWindow() {
        var opened = createTemporaryObject(Qt.createComponent("qrc:/qmlchatclient.qml"), testCase)
        verify(opened)
        waitForRendering(opened.contentItem)
        return opened
    }

    // Settings reach the store when their window goes, as at the end of a run.
    function restart() {
        window.destroy()
        wait(0)
        window = openWindow()
    }

    function test_assessmentAnswerShownInCents_data() {
        return [
            {tag: "rounded up", profit: 12.345, price: 3.111, sell: 3.1749, shownProfit: "12.35", shownPrice: "3.11",
                shownSell: "3.17"},
            {tag: "single-precision float", profit: 12.350000381469727, price: 9.989999771118164, sell: 10,
                shownProfit: "12.35", shownPrice: "9.99", shownSell: "10"},
            {tag: "negative", profit: -1.006, price: 0.004, sell: 0.005, shownProfit: "-1.01", shownPrice: "0",
                shownSell: "0.01"}
        ]
    }

    function test_assessmentAnswerShownInCents(data) {
        window.processAssessOneStockResponseEvent(12, data.profit, data.price, data.sell, 24455)
        compare(window.mainUi.estimatedProfitlabel2.text, data.shownProfit)
        compare(window.mainUi.estimatedBuyInPricelabel3.text, data.shownPrice)
        compare(window.mainUi.sellPricelabel.text, data.shownSell)
        compare(window.mainUi.buyAmountricelabel.text, "24455")
    }

    function test_errorShownInChineseWhenTheTableKnowsIt_data() {
        return [
            {tag: "known", message: "Stock code is invalid", shown: "股票代码无效"},
            {tag: "known too", message: "Xunfei recognize sdk appid is not right", shown: "讯飞语音识别SDK的APPID不正确"},
            {tag: "unknown", message: "Stock data is not enough", shown: "Stock data is not enough"},
            {tag: "empty", message: "", shown: ""}
        ]
    }

    function test_errorShownInChineseWhenTheTableKnowsIt(data) {
        window.processErrorOccurredEvent(95059, data.message)
        compare(window.mainUi.resultlabel.text, data.shown)
    }

    function test_startSendsTheFormAndClearsTheError() {
        window.core = fakeCore
        window.processErrorOccurredEvent(95059, "Stock code is invalid")
        window.mainUi.stockCodetextInput.text = "600000"
        window.mainUi.initialMoneyspinBox.value = 5000
        window.settings.targetProfit = 321
        calls = []
        mouseClick(window.mainUi.generatebutton)
        compare(calls, [["assessOneStock", "600000", 5000, 321]])
        compare(window.mainUi.resultlabel.text, "")
    }

    function test_randomStockCodeAskedAndShownAndCopied() {
        window.core = fakeCore
        mouseClick(window.mainUi.innerShadow)
        compare(calls, [["generateRandomStockCode"]])
        window.processRandomStockCodeResponseEvent("000651")
        compare(window.mainUi.stockCodetextInput.text, "000651")
        compare(calls[1], ["writeClipboard", "000651"])
    }

    function test_callsBeforeTheChannelIsOpenDoNothing() {
        verify(!window.core)
        window.generateRandomNumber()
        window.requestRandomStockCode()
        window.mainUi.stockCodetextInput.text = "600001"
        window.sellOutPage.requestCalculateSellOutPrice()
        window.fixPricePage.requestCalculateFixEffect()
        compare(calls, [])
    }

    function test_lostServerTurnsTheIconToError() {
        compare(window.connectionStatusIcon.source, "qrc:/dialog-positive.svg")
        window.processWebSocketDisconnectedEvent()
        compare(window.connectionStatusIcon.source, "qrc:/dialog-error.svg")
    }

    function test_fourthTabShowsNoPageAndIsRemembered() {
        window.bar.currentIndex = 3
        compare(window.settings.currentTabIndex, 3)
        verify(!window.mainUi.visible)
        verify(!window.sellOutPage.visible)
        verify(!window.fixPricePage.visible)

        restart()
        compare(window.bar.currentIndex, 3)
        verify(!window.mainUi.visible)
        window.bar.currentIndex = 0
    }

    function test_chosenBackgroundShownAndStored() {
        mouseClick(window.mainUi.settingmouseArea)
        verify(window.settingUi.visible)
        var list = window.settingUi.backgroundlistView
        compare(list.count, 21)
        list.currentIndex = 1
        var grass = list.currentItem
        verify(!grass.checked)
        mouseClick(grass)
        compare(window.settings.backgroundImage, "grass.webp")
        compare(window.mainUi.backgroundimage.source, "qrc:/grass.webp")

        window.settings.backgroundImage = "foc02.414.webp"
        compare(window.mainUi.backgroundimage.source, "qrc:/foc02.414.webp")
    }
}
