import QtQuick 2.15
import QtTest 1.15
import "qrc:/"

// The fix page: its decimal price boxes, its request and the fix-effect grid.
TestCase {
    id: testCase
    name: "FixPricePage"
    when: windowShown
    width: 540
    height: 900

    property var page
    property var sent: []

    QtObject {
        id: fakeCore
        function calculateFixEffect(targetProfit, holdPrice, holdAmount, fixLowPrice, fixHighPrice, fixMoney) {
            testCase.sent.push([targetProfit, holdPrice, holdAmount, fixLowPrice, fixHighPrice, fixMoney])
        }
    }

    // A fresh account's page settings.
    Component {
        id: settingsComponent
        QtObject {
            property int targetProfit: 1838
            property int holdPriceValue: 3111
            property int holdAmount: 24400
            property int fixLowPriceValue: 2990
            property int fixHighPriceValue: 3170
            property int fixMoneyAmount: 10000
        }
    }

    Component {
        id: pageComponent
        FixPricePage {
            width: testCase.width
            height: testCase.height
        }
    }

    function init() {
        sent = []
        page = createTemporaryObject(pageComponent, testCase,
                                     {settings: createTemporaryObject(settingsComponent, testCase), core: fakeCore})
        verify(page)
    }

    function test_priceBoxesShowThousandths() {
        compare(page.initialMoneyspinBox.displayText, "3.111")
        compare(page.fixLowPriceMoneyspinBox.displayText, "2.990")
        compare(page.fixHighPriceMoneyspinBox.displayText, "3.170")
    }

    function test_typedPriceReadAsThousandths_data() {
        return [
            {tag: "three decimals", text: "3.111", value: 3111},
            {tag: "two decimals", text: "2.99", value: 2990},
            {tag: "whole", text: "7", value: 7000},
            {tag: "grouped", text: "1,234.5", value: 1234500}
        ]
    }

    function test_typedPriceReadAsThousandths(data) {
        var box = page.initialMoneyspinBox
        compare(box.valueFromText(data.text, box.locale), data.value)
    }

    function test_okSendsRealPricesAndStoresTheBoxes() {
        page.calculateSellOutPricebutton.clicked()
        compare(sent, [[1838, 3.111, 24400, 2.99, 3.17, 10000]])
        // The next press counts once the answer is in.
        page.showFixEffects('{"fixEffectList":[]}')

        page.initialMoneyspinBox.value = 4200
        page.amountMoneyspinBox.value = 300
        page.fixLowPriceMoneyspinBox.value = 3999
        page.fixHighPriceMoneyspinBox.value = 4001
        page.fixMoneytProfitspinBox.value = 777
        page.targetProfitspinBox.value = 55
        page.calculateSellOutPricebutton.clicked()
        compare(sent[1], [55, 4.2, 300, 3.999, 4.001, 777])
        var settings = page.settings
        compare([settings.targetProfit, settings.holdPriceValue, settings.holdAmount, settings.fixLowPriceValue,
                 settings.fixHighPriceValue, settings.fixMoneyAmount], [55, 4200, 300, 3999, 4001, 777])
    }

    function fixEffects() {
        var list = []
        for (var i = 0; i < page.fixEffectListModel.count; ++i) {
            var entry = page.fixEffectListModel.get(i)
            list.push([entry.fixPrice, entry.sellPrice])
        }
        return list
    }

    function test_fixEffectAnswerFillsTheGrid_data() {
        var before = [[9, 9.5]]
        return [
            {tag: "answer", json: '{"fixEffectList":[{"fixPrice":3.17,"sellPrice":3.2},{"fixPrice":3.08,"sellPrice":3.15},'
                    + '{"fixPrice":2.99,"sellPrice":3.1}]}',
                shown: [[3.17, 3.2], [3.08, 3.15], [2.99, 3.1]]},
            {tag: "empty answer", json: '{"fixEffectList":[]}', shown: []},
            {tag: "no list", json: '{"other":[]}', shown: before},
            {tag: "not JSON", json: "fixEffectList", shown: before},
            {tag: "empty text", json: "", shown: before}
        ]
    }

    function test_fixEffectAnswerFillsTheGrid(data) {
        page.showFixEffects('{"fixEffectList":[{"fixPrice":9,"sellPrice":9.5}]}')
        page.showFixEffects(data.json)
        compare(fixEffects(), data.shown)
        compare(page.backgroundlistView.count, data.shown.length)
    }
}
