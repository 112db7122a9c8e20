.pragma library

// Plain helpers behind the pages, kept apart from the forms so that they can be tested alone.

// Prices travel as single-precision floats (12.35 arrives as 12.3500003...): the pages show
// them rounded to cents.
function roundToCents(value) {
    return Math.round(value * 100) / 100
}

// The Chinese text of a known message, or the message itself.
function translatedMessage(messageMap, message) {
    return Object.prototype.hasOwnProperty.call(messageMap, message) ? messageMap[message] : message
}

// Parses text as JSON; malformed text gives null, with a warning naming what was read.
function parseJson(text, what) {
    try {
        return JSON.parse(text)
    } catch (error) {
        console.warn("Cannot read " + what + ": " + error.message)
        return null
    }
}

// The text that the sell-out request carries and the settings store keeps.
function transactionListJson(model, targetProfit) {
    var transactions = []
    for (var i = 0; i < model.count; ++i) {
        var entry = model.get(i)
        transactions.push({type: entry.type, price: entry.price, amount: entry.amount})
    }
    return JSON.stringify({transactionList: transactions, targetProfit: targetProfit})
}

// Appends the transactions of a stored list; anything else leaves the model as it is.
function appendTransactions(model, text) {
    if (!text) {
        return
    }
    var stored = parseJson(text, "the transaction list")
    if (!stored || !Array.isArray(stored.transactionList)) {
        return
    }
    stored.transactionList.forEach(function (entry) {
        model.append({type: String(entry.type), price: Number(entry.price), amount: Number(entry.amount)})
    })
}

// Replaces the model's cells with those of a fix-effect answer; an answer without a list
// leaves the cells as they are.
function showFixEffects(model, text) {
    var answer = parseJson(text, "the fix effect")
    if (!answer || !Array.isArray(answer.fixEffectList)) {
        return
    }
    model.clear()
    answer.fixEffectList.forEach(function (entry) {
        model.append({fixPrice: Number(entry.fixPrice), sellPrice: Number(entry.sellPrice)})
    })
}

// Decimal boxes hold whole thousandths; these turn them into text and back.
function scaledText(value, scale, decimals, locale) {
    return Number(value / scale).toLocaleString(locale, 'f', decimals)
}

function scaledValue(text, scale, locale) {
    return Math.round(Number.fromLocaleString(locale, text) * scale)
}
