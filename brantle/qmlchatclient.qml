import QtQuick 2.15
import QtQuick.Controls 2.15

ChannelWindow {
    id: window

    width: 540
    height: 1140
    minimumHeight: 740
    title: qsTr("Vantix")
    defaultServerUrl: "ws://127.0.0.1:9502"
    defaultBackgroundImage: "foc02.414.webp"
    traceSocketStatus: true

    function processAssessOneStockResponseEvent(holdDateAmount, holdProfit, buyInPrice, sellPrice, averageBuyAmount) {
        console.log("profit: " + holdProfit + ", price: " + buyInPrice)
    }

    function processErrorOccurredEvent(errorCode, errorMessage) {
        console.log("processErrorOccurredEvent, errorCode: " + errorCode + ", errorMessage: " + errorMessage)
    }

    function processRandomStockCodeResponseEvent(stockCode) {
    }

    function processCalculateSellOutPriceResponseEvent(quitFixPrice, quitSellPrice, fixPrice, sellPrice) {
    }

    function processCalculateFixEffectResponseEvent(fixEffectJson) {
    }

    function processWebSocketDisconnectedEvent() {
    }

    onCoreReady: {
        core.assessOneStockResponseEvent.connect(processAssessOneStockResponseEvent)
        core.errorOccurredEvent.connect(processErrorOccurredEvent)
        core.randomStockCodeResponseEvent.connect(processRandomStockCodeResponseEvent)
        core.calculateSellOutPriceResponseEvent.connect(processCalculateSellOutPriceResponseEvent)
        core.calculateFixEffectResponseEvent.connect(processCalculateFixEffectResponseEvent)
        core.webSocketDisconnectedEvent.connect(processWebSocketDisconnectedEvent)
    }
}
