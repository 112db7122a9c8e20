import QtQuick 2.15
import QtTest 1.15
import Ombrel.PageTest 1.0

// Quillet's window: a chosen picture shown, masked, saved, or its failure explained; how many
// faces were covered, and the review that corrects the boxes.
TestCase {
    id: testCase
    name: "QuilletWindow"
    when: windowShown

    property var window
    property var form
    property var calls: []
    readonly property string picture: "qrc:/Orrery.20190729.080241.791.1080.1.jpg"
    readonly property string masked: "qrc:/Orrery.20190706.175325.111.1080.1.webp"

    readonly property string maskedUrl: "file:///work/vej.134911.webp"
    readonly property var boxes: [{left: 100, top: 120, width: 200, height: 150}]

    QtObject {
        id: fakeReview
        function apply(maskedUrl, boxesJson) {
            testCase.calls.push(["apply", maskedUrl, JSON.parse(boxesJson)])
        }
    }

    QtObject {
        id: fakeCore
        function calculateMd5(fileName) {
            testCase.calls.push(["calculateMd5", fileName])
        }
        function assessOneStock(fileName) {
            testCase.calls.push(["assessOneStock", fileName])
        }
    }

    function init() {
        calls = []
        window = createTemporaryObject(Qt.createComponent("qrc:/qmlchatclient.qml"), testCase)
        verify(window)
        form = window.mainUi
        window.core = fakeCore
        window.review = fakeReview
    }

    // The picture masked with these boxes, as core and review report it.
    function reportMasking(boxList) {
        window.processMd5result(maskedUrl, true)
        window.processMasking(maskedUrl, picture, 1080, 810, JSON.stringify(boxList))
    }

    function test_maskingTellsHowManyFacesWereCovered_data() {
        var box = {left: 1, top: 2, width: 3, height: 4}
        return [
            {tag: "none", boxes: [], text: "No face found: review before sharing"},
            {tag: "one", boxes: [box], text: "1 face masked"},
            {tag: "three", boxes: [box, box, box], text: "3 faces masked"}
        ]
    }

    function test_maskingTellsHowManyFacesWereCovered(data) {
        window.maskPicture(picture)
        verify(!form.reviewButton.visible)
        compare(form.countLabel.text, "")
        reportMasking(data.boxes)
        compare(form.countLabel.text, data.text)
        verify(form.reviewButton.visible)
        verify(form.saveImageShadow.visible)
        // The window keeps its size and the text its room.
        compare(window.width, 540)
        compare(window.height, 240)
        waitForRendering(form)
        verify(!form.countLabel.truncated)
        var row = form.countLabel.mapToItem(form, 0, 0)
        verify(row.y + form.countLabel.height <= form.height)
        var button = form.reviewButton.mapToItem(form, 0, 0)
        verify(button.x + form.reviewButton.width <= form.maskedImage.x)
        verify(button.y + form.reviewButton.height <= form.height)
    }

    function test_nextPictureForgetsTheMasking() {
        window.maskPicture(picture)
        reportMasking(boxes)
        window.openReview()
        verify(window.reviewWindow.visible)
        window.maskPicture(masked)
        compare(form.countLabel.text, "")
        verify(!form.reviewButton.visible)
        verify(!window.reviewWindow.visible)
        compare(window.masking, null)
    }

    function test_reviewOpensOnTheMaskingsPictureAndBoxes() {
        window.maskPicture(picture)
        reportMasking(boxes)
        form.reviewButton.clicked()
        var review = window.reviewWindow
        verify(review.visible)
        compare(review.masking.pictureUrl, picture)
        compare(review.masking.maskedUrl, maskedUrl)
        compare(review.history.boxes, boxes)
    }

    function test_appliedCorrectionGoesToReviewAndComesBackAsAMasking() {
        window.maskPicture(picture)
        reportMasking(boxes)
        window.openReview()
        // An earlier refusal goes once the correction is sent again.
        window.processErrorOccurredEvent(200009, "The picture changed or vanished since it was masked")
        var added = {left: 600, top: 300, width: 120, height: 160}
        window.reviewWindow.addBox(added)
        calls = []
        window.reviewWindow.apply()
        compare(calls, [["apply", maskedUrl, boxes.concat([added])]])
        verify(form.busyIndicator.running)
        compare(form.resultlabel.text, "")

        var corrected = "file:///work/vej.134912.webp"
        window.processMd5result(corrected, true)
        window.processMasking(corrected, picture, 1080, 810, JSON.stringify(boxes.concat([added])))
        verify(!window.reviewWindow.visible)
        compare(form.countLabel.text, "2 faces masked")
        compare(form.maskedImage.source, corrected)
        verify(form.saveImageShadow.visible)
        verify(!form.busyIndicator.running)
        compare(window.masking.maskedUrl, corrected)
    }

    function test_refusedCorrectionIsShownInTheReviewWindow() {
        window.maskPicture(picture)
        reportMasking(boxes)
        window.openReview()
        window.reviewWindow.apply()
        window.processErrorOccurredEvent(200007, "A reviewed box is empty or reaches outside the picture")
        verify(window.reviewWindow.visible)
        compare(window.reviewWindow.errorText, "A reviewed box is empty or reaches outside the picture")
        verify(!window.reviewWindow.applying)
        compare(form.resultlabel.text, "A reviewed box is empty or reaches outside the picture")
        verify(!form.busyIndicator.running)
    }

    function test_correctionWithoutAChannelIsRefusedInTheWindow() {
        window.maskPicture(picture)
        reportMasking(boxes)
        window.review = null
        window.openReview()
        calls = []
        window.reviewWindow.apply()
        compare(calls, [])
        compare(window.reviewWindow.errorText, "No connection to the program")
    }

    function test_choosingAPictureShowsItAndAsksForTheMask() {
        window.maskPicture(picture)
        compare(calls, [["calculateMd5", picture]])
        compare(form.stockCodetextInput.text, picture)
        compare(form.maskedImage.source, picture)
        verify(form.busyIndicator.running)
        verify(!form.saveImageShadow.visible)
    }

    function test_droppedPictureIsMasked_data() {
        return [
            {tag: "one picture", links: picture + "\r\n"},
            {tag: "several: the first one", links: picture + "\r\n" + masked + "\r\n"}
        ]
    }

    function test_droppedPictureIsMasked(data) {
        var accepted = PageDropper.drop(form.imageDropArea, {"text/uri-list": data.links})
        compare(calls, [["calculateMd5", picture]])
        compare(form.stockCodetextInput.text, picture)
        compare(form.maskedImage.source, picture)
        verify(form.busyIndicator.running)
        verify(accepted)
    }

    function test_droppedTextIsRefused() {
        verify(!PageDropper.drop(form.imageDropArea, {"text/plain": "just some text"}))
        compare(calls, [])
        compare(form.stockCodetextInput.text, "")
        verify(!form.busyIndicator.running)
    }

    function test_maskedPictureReplacesTheChosenOne() {
        window.maskPicture(picture)
        window.processMd5result(masked, true)
        compare(form.maskedImage.source, masked)
        compare(form.estimatedProfitlabel2.text, masked)
        verify(form.saveImageShadow.visible)
        verify(!form.busyIndicator.running)
        compare(form.resultlabel.text, "")
    }

    function test_failureShownNearThePictureWithoutSaveButton_data() {
        return [
            {tag: "network", code: 200001, message: "Network error", shown: "Network error"},
            {tag: "unreadable", code: 200003, message: "Picture cannot be read", shown: "Picture cannot be read"},
            {tag: "no message", code: 12345, message: "", shown: "Error 12345"}
        ]
    }

    function test_failureShownNearThePictureWithoutSaveButton(data) {
        window.maskPicture(picture)
        window.processErrorOccurredEvent(data.code, data.message)
        window.processMd5result("", false)
        compare(form.resultlabel.text, data.shown)
        verify(form.resultlabel.visible)
        verify(!form.saveImageShadow.visible)
        verify(!form.busyIndicator.running)
        compare(form.maskedImage.source, picture)
    }

    function test_failureAfterAResultHidesTheSaveButton() {
        window.maskPicture(picture)
        window.processMd5result(masked, true)
        window.processErrorOccurredEvent(200002, "Face detection failed")
        window.processMd5result("", false)
        verify(!form.saveImageShadow.visible)
        compare(form.resultlabel.text, "Face detection failed")
    }

    function test_nextPictureStartsOver() {
        window.maskPicture(picture)
        window.processErrorOccurredEvent(200001, "Network error")
        window.maskPicture(masked)
        compare(form.resultlabel.text, "")
        verify(form.busyIndicator.running)
        window.processMd5result(masked, true)
        window.maskPicture(picture)
        verify(!form.saveImageShadow.visible)
    }

    function test_savingSendsTheChosenFile() {
        window.saveMaskedPicture("file:///home/someone/masked.webp")
        compare(calls, [["assessOneStock", "file:///home/someone/masked.webp"]])
    }

    function test_callsBeforeTheChannelIsOpenDoNothing() {
        window.core = null
        window.maskPicture(picture)
        window.saveMaskedPicture(masked)
        compare(calls, [])
        verify(!form.busyIndicator.running)
    }

    function test_backgroundTiledFromTheSetting() {
        compare(window.settings.backgroundImage, "tile.webp")
        compare(form.backgroundimage.source, "qrc:/tile.webp")
        compare(form.backgroundimage.status, Image.Ready)
    }
}
