import QtQuick 2.15
import QtTest 1.15
import "qrc:/"

// The sell-out page: its transaction list, kept as JSON in the settings, and its request.
TestCase {
    id: testCase
    name: "SellOutPage"
    when: windowShown
    width: 540
    height: 900

    property var page
    property var sent: []

    QtObject {
        id: fakeCore
        function calculateSellOutPrice(text) {
            testCase.sent.push(text)
        }
    }

    Component {
        id: settingsComponent
        QtObject {
            property string transactionListJson: ""
            property int targetProfit: 1838
        }
    }

    Component {
        id: pageComponent
        SellOutPage {
            width: testCase.width
            height: testCase.height
        }
    }

    function openPage(settings) {
        var opened = createTemporaryObject(pageComponent, testCase, {settings: settings, core: fakeCore})
        verify(opened)
        opened.loadTransactionList()
        return opened
    }

    function addTransaction(buy, thousandths, amount) {
        var dialog = page.newTransactionDialog
        dialog.open()
        dialog.buyRadioButton.checked = buy
        dialog.sellRadioButton.checked = !buy
        dialog.initialMoneyspinBox.value = thousandths
        dialog.amountMoneyspinBox.value = amount
        dialog.accept()
    }

    function entries(model) {
        var list = []
        for (var i = 0; i < model.count; ++i) {
            var entry = model.get(i)
            list.push([entry.type, entry.price, entry.amount])
        }
        return list
    }

    function init() {
        sent = []
        page = openPage(createTemporaryObject(settingsComponent, testCase))
    }

    function test_addedTransactionsStoredAsJson() {
        addTransaction(true, 10860, 108600)
        addTransaction(false, 12345, 500)
        compare(entries(page.transactionListModel), [["buy", 10.86, 108600], ["sell", 12.345, 500]])
        compare(page.settings.transactionListJson,
                '{"transactionList":[{"type":"buy","price":10.86,"amount":108600},'
                + '{"type":"sell","price":12.345,"amount":500}],"targetProfit":1838}')
    }

    function test_storedListShownAgainAfterARestart() {
        addTransaction(true, 3111, 24400)
        addTransaction(false, 3500, 100)
        var again = openPage(page.settings)
        compare(entries(again.transactionListModel), [["buy", 3.111, 24400], ["sell", 3.5, 100]])
    }

    function test_clearingEmptiesTheStoredListToo() {
        addTransaction(true, 3111, 24400)
        page.clearnTransactionsbutton.clicked()
        compare(page.transactionListModel.count, 0)
        compare(page.settings.transactionListJson, '{"transactionList":[],"targetProfit":1838}')
        compare(openPage(page.settings).transactionListModel.count, 0)
    }

    function test_unreadableStoredListStartsEmpty_data() {
        return [
            {tag: "empty", json: ""},
            {tag: "not JSON", json: "{transactionList: [1"},
            {tag: "no list", json: '{"targetProfit":1838}'},
            {tag: "list is not an array", json: '{"transactionList":"buy"}'},
            {tag: "array at the top", json: '[{"type":"buy","price":1,"amount":1}]'}
        ]
    }

    function test_unreadableStoredListStartsEmpty(data) {
        var settings = createTemporaryObject(settingsComponent, testCase, {transactionListJson: data.json})
        var opened = openPage(settings)
        compare(opened.transactionListModel.count, 0)
        compare(settings.transactionListJson, data.json)
    }

    function test_okSendsTheListWithTheTargetProfit() {
        addTransaction(true, 2000, 1000)
        page.targetProfitspinBox.value = 99
        page.calculateSellOutPricebutton.clicked()
        compare(sent, ['{"transactionList":[{"type":"buy","price":2,"amount":1000}],"targetProfit":99}'])
    }

    function test_targetProfitChangedByTheUserIsStored() {
        page.targetProfitspinBox.forceActiveFocus()
        keyClick(Qt.Key_Up)
        compare(page.settings.targetProfit, 1839)
        page.settings.targetProfit = 500
        compare(page.targetProfitspinBox.value, 500)
    }

    function test_answerShownInCents() {
        page.showSellOutPrices(2.994, 3.456, 3.0049, 3.50000011920929)
        compare(page.quitFixPriceelement8.text, "2.99")
        compare(page.quitSellPriceelement6.text, "3.46")
        compare(page.fixPriceelement4.text, "3")
        compare(page.sellPriceelement2.text, "3.5")
    }
}
