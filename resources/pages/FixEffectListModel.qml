import QtQuick 2.15

// The fix page's answer: one entry per fix price with the sell price it leads to.
ListModel {
}
