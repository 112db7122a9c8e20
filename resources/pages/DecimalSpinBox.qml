import QtQuick 2.15
import QtQuick.Controls 2.15
import "pageLogic.js" as PageLogic

// A price box: holds whole thousandths and shows and reads them as a decimal number in the
// user's locale.
SpinBox {
    id: box

    property int decimals: 3
    property real decimalScale: 1000
    readonly property real realValue: value / decimalScale

    from: 0
    to: 9999999
    stepSize: 1
    value: 10860
    editable: true
    focusPolicy: Qt.ClickFocus

    validator: DoubleValidator {
        bottom: Math.min(box.from, box.to) / box.decimalScale
        top: Math.max(box.from, box.to) / box.decimalScale
        decimals: box.decimals
        notation: DoubleValidator.StandardNotation
    }

    textFromValue: function (value, locale) {
        return PageLogic.scaledText(value, box.decimalScale, box.decimals, locale)
    }

    valueFromText: function (text, locale) {
        return PageLogic.scaledValue(text, box.decimalScale, locale)
    }
}
