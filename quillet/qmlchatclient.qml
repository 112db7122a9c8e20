import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.15
import Qt.labs.settings 1.1
import "pageLogic.js" as PageLogic

// Quillet's page: choose a picture, see it masked, save the masked copy.
ChannelWindow {
    id: window

    property alias mainUi: mainUi
    property alias reviewWindow: reviewWindow
    // The program's "review" object, published beside core; null while there is no channel.
    property var review: null
    // The last masking of the picture shown, as review reported it, or null.
    property var masking: null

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
        forgetMasking()
        if (!core) {
            return
        }
        mainUi.busyIndicator.running = true
        core.calculateMd5(text)
    }

    function forgetMasking() {
        masking = null
        mainUi.countLabel.text = ""
        mainUi.reviewButton.visible = false
        reviewWindow.close()
    }

    // What the boxes of a masking tell the user; none found does not mean no face is there.
    function maskedCountText(count) {
        if (count === 0) {
            return qsTr("No face found: review before sharing")
        }
        if (count === 1) {
            return qsTr("1 face masked")
        }
        return qsTr("%n faces masked", "", count)
    }

    function processMasking(maskedUrl, pictureUrl, pictureWidth, pictureHeight, boxesJson) {
        var boxes = PageLogic.parseJson(boxesJson, "the boxes of a masking")
        if (!Array.isArray(boxes)) {
            return
        }
        masking = {maskedUrl: maskedUrl, pictureUrl: pictureUrl, width: pictureWidth, height: pictureHeight,
                   boxes: boxes}
        mainUi.countLabel.text = maskedCountText(boxes.length)
        mainUi.countLabel.color = boxes.length === 0 ? "#a14400" : window.palette.windowText
        mainUi.reviewButton.visible = true
        // A correction that was applied comes back as a masking of its own.
        if (reviewWindow.applying) {
            reviewWindow.close()
        }
    }

    function openReview() {
        if (masking) {
            reviewWindow.review(masking)
        }
    }

    function applyReview(reviewed, boxes) {
        if (!review) {
            reviewWindow.refuse(qsTr("No connection to the program"))
            return
        }
        mainUi.resultlabel.text = ""
        mainUi.busyIndicator.running = true
        review.apply(reviewed.maskedUrl, JSON.stringify(boxes))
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
        if (reviewWindow.applying) {
            reviewWindow.refuse(mainUi.resultlabel.text)
        }
    }

    // The assess-stock connection does not concern this page: it has no status icon.
    function processWebSocketDisconnectedEvent() {
    }

    onCoreReady: {
        core.errorOccurredEvent.connect(processErrorOccurredEvent)
        core.webSocketDisconnectedEvent.connect(processWebSocketDisconnectedEvent)
        core.md5ResultEvent.connect(processMd5result)
        review = window.channel.objects.review || null
        if (review) {
            review.maskingEvent.connect(processMasking)
        }
    }

    onCoreChanged: {
        if (!core) {
            review = null
        }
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
            reviewButton.onClicked: openReview()
            imageDropArea.onDropped: {
                if (drop.hasUrls) {
                    // Accepted, so that the file manager knows the picture was taken.
                    drop.acceptProposedAction()
                    maskPicture(drop.urls[0])
                }
            }
        }
    }

    MaskReviewWindow {
        id: reviewWindow
        visible: false
        onApplyRequested: applyReview(reviewed, boxes)
    }

    Shortcut {
        sequence: "Ctrl+R"
        enabled: masking !== null
        onActivated: openReview()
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
