import QtQuick 2.15

// The sell-out page's transactions: roles type ("buy" or "sell"), price and amount.
ListModel {
}
