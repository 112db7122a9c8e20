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
        function calculateSellOutPrice(text) {
            testCase.calls.push(["calculateSellOutPrice"])
        }
        function calculateFixEffect(targetProfit, holdPrice, holdAmount, fixLowPrice, fixHighPrice, fixMoney) {
            testCase.calls.push(["calculateFixEffect"])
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
        compare(requestsUnderWay(), [])
    }

    // The four requests of the page: the tab of their button, the button, what they call on
    // core, the request that is under way, the answer that ends it and where errors show.
    function request(name) {
        var requests = {
            "Start": {tab: 0, button: window.mainUi.generatebutton, call: "assessOneStock", pending: window.assessment,
                answer: function () { window.processAssessOneStockResponseEvent(12, 1.5, 2.5, 3.5, 400) },
                errorLabel: window.mainUi.resultlabel},
            "dice": {tab: 0, button: window.mainUi.innerShadow, call: "generateRandomStockCode",
                pending: window.stockCodeRequest,
                answer: function () { window.processRandomStockCodeResponseEvent("000651") },
                errorLabel: window.mainUi.resultlabel},
            "sell-out OK": {tab: 1, button: window.sellOutPage.calculateSellOutPricebutton,
                call: "calculateSellOutPrice", pending: window.sellOutPage.request,
                answer: function () { window.processCalculateSellOutPriceResponseEvent(1, 2, 3, 4) },
                errorLabel: window.sellOutPage.errorlabel},
            "fix OK": {tab: 2, button: window.fixPricePage.calculateSellOutPricebutton, call: "calculateFixEffect",
                pending: window.fixPricePage.request,
                answer: function () { window.processCalculateFixEffectResponseEvent('{"fixEffectList":[]}') },
                errorLabel: window.fixPricePage.errorlabel}
        }
        return requests[name]
    }

    function requestNames() {
        return ["Start", "dice", "sell-out OK", "fix OK"]
    }

    function requestsUnderWay() {
        return requestNames().filter(function (name) { return request(name).pending.busy })
    }

    function callsOf(name) {
        return calls.filter(function (call) { return call[0] === name }).length
    }

    function press(name) {
        var pressed = request(name)
        window.bar.currentIndex = pressed.tab
        waitForRendering(window.contentItem)
        mouseClick(pressed.button)
    }

    function requestTable() {
        return requestNames().map(function (name) { return {tag: name, name: name} })
    }

    function test_requestBusyUntilItsAnswer_data() {
        return requestTable()
    }

    // A second press while the request is under way sends nothing, however it comes.
    function test_requestBusyUntilItsAnswer(data) {
        window.core = fakeCore
        var pressed = request(data.name)
        press(data.name)
        compare(callsOf(pressed.call), 1)
        verify(pressed.pending.busy)
        verify(pressed.button.busy)
        verify(!pressed.button.enabled)

        press(data.name)
        pressed.button.clicked()
        compare(callsOf(pressed.call), 1)
        compare(requestsUnderWay(), [data.name])

        pressed.answer()
        verify(!pressed.pending.busy)
        verify(pressed.button.enabled)
        press(data.name)
        compare(callsOf(pressed.call), 2)
        window.bar.currentIndex = 0
    }

    function test_errorEndsEveryRequestUnderWayOnItsOwnPage() {
        window.core = fakeCore
        requestNames().forEach(press)
        compare(requestsUnderWay(), requestNames())

        window.processErrorOccurredEvent(200011, "No answer from the assess-stock server")

        compare(requestsUnderWay(), [])
        requestNames().forEach(function (name) {
            compare(request(name).errorLabel.text, "股票评估服务器没有应答", name)
        })
        window.bar.currentIndex = 0
    }

    function test_errorShowsOnlyWhereARequestWasUnderWay_data() {
        return [
            {tag: "sell-out", pressed: "sell-out OK", shownOn: ["sell-out OK"]},
            {tag: "fix", pressed: "fix OK", shownOn: ["fix OK"]},
            {tag: "dice", pressed: "dice", shownOn: ["Start", "dice"]}
        ]
    }

    function test_errorShowsOnlyWhereARequestWasUnderWay(data) {
        window.core = fakeCore
        press(data.pressed)

        window.processErrorOccurredEvent(200010, "Request could not be sent: the assess-stock server cannot be reached")

        compare(requestsUnderWay(), [])
        requestNames().forEach(function (name) {
            var shown = data.shownOn.indexOf(name) >= 0 ? "请求无法发送：无法连接股票评估服务器" : ""
            compare(request(name).errorLabel.text, shown, name)
        })
        window.bar.currentIndex = 0
    }

    function test_answerClearsTheErrorOfItsPage_data() {
        return [{tag: "sell-out OK", name: "sell-out OK"}, {tag: "fix OK", name: "fix OK"}]
    }

    function test_answerClearsTheErrorOfItsPage(data) {
        window.core = fakeCore
        press(data.name)
        window.processErrorOccurredEvent(200011, "No answer from the assess-stock server")
        verify(request(data.name).errorLabel.text.length > 0)

        request(data.name).answer()

        compare(request(data.name).errorLabel.text, "")
        window.bar.currentIndex = 0
    }

    function test_requestNoReportEndsStopsBeingBusyByItself_data() {
        return requestTable()
    }

    // The page lost its bridge after pressing: no answer and no error can come.
    function test_requestNoReportEndsStopsBeingBusyByItself(data) {
        window.core = fakeCore
        var pressed = request(data.name)
        compare(pressed.pending.interval, 7000)
        pressed.pending.interval = 100
        press(data.name)
        window.core = null

        tryVerify(function () { return !pressed.pending.busy })
        compare(pressed.errorLabel.text, "股票评估服务器没有应答")
        verify(pressed.button.enabled)
        compare(requestsUnderWay(), [])
        window.bar.currentIndex = 0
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
