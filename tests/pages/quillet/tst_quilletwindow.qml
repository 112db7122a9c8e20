import QtQuick 2.15
import QtTest 1.15
import Ombrel.PageTest 1.0

// Quillet's window: a chosen picture shown, masked, saved, or its failure explained.
TestCase {
    id: testCase
    name: "QuilletWindow"
    when: windowShown

    property var window
    property var form
    property var calls: []
    readonly property string picture: "qrc:/Orrery.20190729.080241.791.1080.1.jpg"
    readonly property string masked: "qrc:/Orrery.20190706.175325.111.1080.1.webp"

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
