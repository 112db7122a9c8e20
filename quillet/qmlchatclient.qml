import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.15
import Qt.labs.settings 1.1

// Quillet's page: choose a picture, see it masked, save the masked copy.
ChannelWindow {
    id: window

    property alias mainUi: mainUi

    width: 540
    height: 240
    title: qsTr("Quillet")

    settings: Settings {
        property string webSocketServerUrl: "ws://127.0.0.1:1926"
        property string backgroundImage: "tile.webp"
    }

    // Shows the picture unmasked and asks the back end to mask it.
    function maskPicture(url) {
        var text = url.toString()
        mainUi.stockCodetextInput.text = text
        mainUi.maskedImage.source = url
        mainUi.resultlabel.text = ""
        mainUi.saveImageShadow.visible = false
        if (!core) {
            return
        }
        mainUi.busyIndicator.running = true
        core.calculateMd5(text)
    }

    function requestRandomStockCode() {
        fileDialog.open()
        mainUi.saveImageShadow.visible = false
    }

    function saveMaskedPicture(url) {
        if (core) {
            core.assessOneStock(url.toString())
        }
    }

    function processMd5result(md5Sresult, gotResult) {
        console.log("file path: " + md5Sresult)
        mainUi.busyIndicator.running = false
        // A failure comes with an empty URL, and errorOccurredEvent tells what went wrong;
        // the picture shown is then no masked one to save.
        if (gotResult === false) {
            mainUi.saveImageShadow.visible = false
            return
        }
        mainUi.estimatedProfitlabel2.text = md5Sresult
        mainUi.maskedImage.source = md5Sresult
        mainUi.saveImageShadow.visible = true
    }

    function processErrorOccurredEvent(errorCode, errorMessage) {
        console.log("processErrorOccurredEvent, errorCode: " + errorCode + ", errorMessage: " + errorMessage)
        mainUi.busyIndicator.running = false
        mainUi.resultlabel.text = errorMessage.length > 0 ? errorMessage : qsTr("Error %1").arg(errorCode)
    }

    // The assess-stock connection does not concern this page: it has no status icon.
    function processWebSocketDisconnectedEvent() {
    }

    onCoreReady: {
        core.errorOccurredEvent.connect(processErrorOccurredEvent)
        core.webSocketDisconnectedEvent.connect(processWebSocketDisconnectedEvent)
        core.md5ResultEvent.connect(processMd5result)
    }

    StackLayout {
        id: stackedLayout
        anchors.fill: parent
        currentIndex: 0

        MainForm {
            id: mainUi
            clip: true
            backgroundimage.source: settings.backgroundImage
            innerShadow.onClicked: requestRandomStockCode()
            saveImageShadow.onClicked: saveFileialog.open()
            imageDropArea.onDropped: {
                if (drop.hasUrls) {
                    // Accepted, so that the file manager knows the picture was taken.
                    drop.acceptProposedAction()
                    maskPicture(drop.urls[0])
                }
            }
        }
    }

    FileDialog {
        id: fileDialog
        title: "Please choose a file"
        folder: shortcuts.home
        selectExisting: true
        onAccepted: {
            console.log("You chose: " + fileDialog.fileUrls)
            maskPicture(fileDialog.fileUrl)
        }
    }

    FileDialog {
        id: saveFileialog
        title: "Please choose a file"
        folder: shortcuts.home
        selectExisting: false
        onAccepted: {
            console.log("You chose: " + saveFileialog.fileUrls)
            saveMaskedPicture(saveFileialog.fileUrl)
        }
    }
}
