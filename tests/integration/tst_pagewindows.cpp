/*
 * Runs both page programs in real windows on a private Xvfb server and judges their pages from
 * screenshots. XvfbDisplay starts the server, finds windows by the name xwininfo lists and by
 * their size, sends input through xdotool and grabs the screen with import. FakeFaceDetectService
 * and the two fake assess-stock servers stand in for the back ends. Every test runs once per row
 * from scales(), which startInWindow reads to set the scale and language. windowPicture returns a
 * window only once two captures of it agree, and the pixel tests count or bound pixels of one
 * colour family.
 */
#include "FakeAssessStockWebSocketServer.h"
#include "FakeFaceDetectService.h"
#include "PageClient.h"
#include "ProgramRunner.h"
#include "Wait.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

namespace {

// An X server of its own for the programs' real windows, tall enough for Brantle's window
// at twice the size.
class XvfbDisplay {
public:
    ~XvfbDisplay()
    {
        // Stops the server only if it still runs, waiting up to 3 s for it to end.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(3000);
        }
    }

    static bool available()
    {
        // xdotool is left out of this check; the tests that need it check for it and skip
        // themselves.
        return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty();
    }

    // Xvfb picks a free display and writes its number to the descriptor it is given.
    bool start()
    {
        // -displayfd 1 names descriptor 1, Xvfb's standard output, which QProcess reads. -nolisten
        // tcp keeps the server off the network.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x2400x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (!m_server.waitForStarted(5000)) {
            return false;
        }
        QByteArray number;
        // Output is gathered until a line feed ends the number; a line "1" gives the name ":1". On
        // timeout, the name is built from whatever arrived and false is returned.
        const bool announced = waitUntil([&] {
            number += m_server.readAllStandardOutput();
            return number.contains('\n');
        });
        m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return announced;
    }

    QString name() const { return m_name; }

    // The on-screen rectangle of a window of that X class and size, or an empty one.
    QRect windowOf(const QString &className, const QSize &size) const
    {
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"),
                   {QStringLiteral("-display"), m_name, QStringLiteral("-root"), QStringLiteral("-tree")});
        tree.waitForFinished(5000);
        // Matches xwininfo tree lines of the form ("name" "...") WxH+x+y +X+Y, where the first
        // quoted name must be className. Groups 1 and 2 are width and height; groups 3 and 4 are
        // the absolute position. For example, ("quillet" "q")  1080x480+0+0  +100+50 gives
        // QRect(100, 50, 1080, 480).
        const QRegularExpression line(
            QStringLiteral("\\(\"%1\" \"[^\"]*\"\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)")
                .arg(className));
        auto matches = line.globalMatch(QString::fromLocal8Bit(tree.readAllStandardOutput()));
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const QRect window(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                               match.captured(2).toInt());
            // The first window with exactly this size wins; same-named windows of other sizes are
            // passed over.
            if (window.size() == size) {
                return window;
            }
        }
        return {};
    }

    // Types and moves the mouse as the user does, through xdotool; false when it is missing
    // or fails.
    bool input(const QStringList &arguments) const
    {
        QProcess xdotool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points xdotool at this server instead of the user's display.
        environment.insert(QStringLiteral("DISPLAY"), m_name);
        xdotool.setProcessEnvironment(environment);
        xdotool.start(QStringLiteral("xdotool"), arguments);
        // True only when xdotool ended normally within 5 s with status 0.
        return xdotool.waitForFinished(5000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
    }

    static bool canClick() { return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(); }

    // Left clicks at that point of the screen, 100 ms apart; the pointer then leaves every
    // window.
    void click(const QPoint &point, int clicks) const
    {
        QProcess xdotool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_name);
        xdotool.setProcessEnvironment(environment);
        // --sync holds the click until the pointer has reached the point. The result is not
        // checked, so a failed click shows only in later screenshots.
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
                       QString::number(point.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                       QString::number(clicks), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("1"),
                       QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        xdotool.waitForFinished(5000);
    }

    QImage screenshot() const
    {
        QProcess grab;
        // Captures the whole root window as PNG on import's standard output. A failed grab yields
        // a null QImage.
        grab.start(QStringLiteral("import"), {QStringLiteral("-display"), m_name, QStringLiteral("-window"),
                                              QStringLiteral("root"), QStringLiteral("png:-")});
        grab.waitForFinished(10000);
        return QImage::fromData(grab.readAllStandardOutput(), "PNG");
    }

private:
    QProcess m_server;
    QString m_name;
};

// The one face the fake face-detection service reports: the middle quarter of a 400 × 300
// picture.
const QRect maskedFace{150, 100, 100, 100};

// Two faces on a blue ground, the service finding only the left one.
const QSize facesSize{640, 400};
// Both squares are 170 × 170 at the same height, with 110 px between them: the left one ends at 95
// + 170 = 265, and the right one starts at 375.
const QRect foundFace{95, 115, 170, 170};
const QRect missedFace{375, 115, 170, 170};
// isFacesGround accepts this colour with a tolerance of 6 per channel.
const QColor facesGround{58, 110, 165};

QImage facesPicture()
{
    QImage picture(facesSize, QImage::Format_RGB32);
    picture.fill(facesGround);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each face is a skin disc inset 5 px from its square and two eyes of radius 10, 30 px either
    // side of the centre and 20 px above it. A 5 px arc starts at 200 degrees and sweeps 140,
    // given in QPainter's sixteenths of a degree.
    for (const QRect &face : {foundFace, missedFace}) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(242, 195, 139));
        painter.drawEllipse(face.adjusted(5, 5, -5, -5));
        painter.setBrush(Qt::black);
        painter.drawEllipse(face.center() + QPoint(-30, -20), 10, 10);
        painter.drawEllipse(face.center() + QPoint(30, -20), 10, 10);
        painter.setPen(QPen(Qt::black, 5));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRect(face.center() + QPoint(-40, 0), QSize(80, 50)), 200 * 16, 140 * 16);
    }
    return picture;
}

// Stands in for the assess-stock server's WebSocket endpoint: stock "999999" does not
// exist, every other stock has the same assessment.
class FakeAssessStockServer : public QObject {
public:
    static constexpr quint16 port = 11244;

    FakeAssessStockServer()
        : m_server(QStringLiteral("fake assess-stock server"), QWebSocketServer::NonSecureMode)
    {
    }

    bool listen()
    {
        // Each connection is parented to the fake, so it lives as long as the fake does. Every
        // binary message gets exactly one binary answer.
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *connection = m_server.nextPendingConnection()) {
                connection->setParent(this);
                connect(connection, &QWebSocket::binaryMessageReceived, this,
                        [connection](const QByteArray &message) { connection->sendBinaryMessage(answer(message)); });
            }
        });
        return m_server.listen(QHostAddress::LocalHost, port);
    }

private:
    static QByteArray answer(const QByteArray &message)
    {
        // Requests and answers are CBOR maps keyed by "function". The sell-out and
        // CalculateFixEffect requests get fixed answers, and anything else is answered as a stock
        // assessment. That assessment's errorCode is 0 for every stock code except "999999".
        const QCborMap request = QCborValue::fromCbor(message).toMap();
        const QString function = request.value(QStringLiteral("function")).toString();
        if (function == QLatin1String("CalculateSellOutPrice")) {
            return sellOutAnswer();
        }
        if (function == QLatin1String("CalculateFixEffect")) {
            return fixEffectAnswer();
        }
        const bool known = request.value(QStringLiteral("stockCode")).toString() != QLatin1String("999999");
        // averageHoldProfit 12.345 is what the page later logs as "profit: 12.35".
        return QCborMap{{QStringLiteral("function"), QStringLiteral("StockAssessResponse")},
                        {QStringLiteral("averageHoldDateAmount"), 5},
                        {QStringLiteral("averageBuyAmount"), 24455},
                        {QStringLiteral("averageHoldProfit"), 12.345},
                        {QStringLiteral("averageBuyInPrice"), 3.111},
                        {QStringLiteral("averageSellPrice"), 3.17},
                        {QStringLiteral("errorCode"), known ? 0 : 95059}}
            .toCborValue()
            .toCbor();
    }

    static QByteArray sellOutAnswer()
    {
        return QCborMap{{QStringLiteral("function"), QStringLiteral("CalculateSellOutPriceResponse")},
                        {QStringLiteral("quitFixPrice"), 2.994},
                        {QStringLiteral("quitSellPrice"), 3.456},
                        {QStringLiteral("fixPrice"), 3.0049},
                        {QStringLiteral("sellPrice"), 3.5}}
            .toCborValue()
            .toCbor();
    }

    static QByteArray fixEffectAnswer()
    {
        QCborArray list;
        // Eight rows: fixPrice falls by 0.03 from 3.17 to 2.96, and sellPrice by 0.02 from 3.21 to
        // 3.07.
        for (int step = 0; step < 8; ++step) {
            list.append(QCborMap{{QStringLiteral("fixPrice"), 3.17 - 0.03 * step},
                                 {QStringLiteral("sellPrice"), 3.21 - 0.02 * step}});
        }
        return QCborMap{{QStringLiteral("function"), QStringLiteral("CalculateFixEffectResponse")},
                        {QStringLiteral("fixEffectList"), list}}
            .toCborValue()
            .toCbor();
    }

    QWebSocketServer m_server;
};

bool isFacesGround(QRgb pixel)
{
    return qAbs(qRed(pixel) - facesGround.red()) <= 6 && qAbs(qGreen(pixel) - facesGround.green()) <= 6 &&
           qAbs(qBlue(pixel) - facesGround.blue()) <= 6;
}

// The outline of the selected box.
bool isSelectionAmber(QRgb pixel)
{
    // Nearly full red, green within 20 of 0xab, and little blue.
    return qRed(pixel) > 235 && qAbs(qGreen(pixel) - 0xab) <= 20 && qBlue(pixel) < 40;
}

bool isBlue(QRgb pixel)
{
    // Matches the 20, 40, 230 picture that quilletShowsTheMaskedPicture shows: strong blue with
    // little red and green.
    return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60;
}

// The green of the Start button's icon (and of the connection icon in the tab bar).
bool isStartGreen(QRgb pixel)
{
    return qGreen(pixel) > 150 && qRed(pixel) < 110 && qBlue(pixel) < 110;
}

bool isWhite(QRgb pixel)
{
    // Every channel must be above 235.
    return qRed(pixel) > 235 && qGreen(pixel) > 235 && qBlue(pixel) > 235;
}

// The error marks of both pages, the red cross and the red error text (Brantle's dice are
// red too).
bool isErrorRed(QRgb pixel)
{
    return qRed(pixel) > 170 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

template <typename Test> QRect boundsOf(const QImage &image, Test test)
{
    // Grows by uniting 1 × 1 rectangles, so the result is the smallest rectangle holding every
    // passing pixel. When none passes it stays a null QRect, which isEmpty() reports. Every pixel
    // is read once.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (test(image.pixel(x, y))) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

template <typename Test> int countOf(const QImage &image, Test test)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A bool adds 0 or 1.
            count += test(image.pixel(x, y));
        }
    }
    return count;
}

int differingPixels(const QImage &before, const QImage &after)
{
    int count = 0;
    // Only the area both images share is compared, so a size difference alone adds nothing.
    // Identical images give 0.
    for (int y = 0; y < qMin(before.height(), after.height()); ++y) {
        for (int x = 0; x < qMin(before.width(), after.width()); ++x) {
            count += before.pixel(x, y) != after.pixel(x, y);
        }
    }
    return count;
}

} // namespace

// Both programs in their real windows on an X server: the page connects, shows what the
// back end answers, and looks right at both scales and in Chinese.
class PageWindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!XvfbDisplay::available()) {
            // Skips the whole class instead of failing it.
            QSKIP("Xvfb, xwininfo or ImageMagick's import is missing");
        }
        QVERIFY(m_display.start());
    }

    void quilletShowsTheMaskedPicture_data() { scales(); }

    void quilletShowsTheMaskedPicture()
    {
        FakeFaceDetectService faces;
        // Every upload is answered with one face at maskedFace; the settings file points the
        // program at this service.
        faces.setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply({maskedFace})));
        QVERIFY(faces.listen());
        ProgramRunner program(QStringLiteral(QUILLET_EXECUTABLE));
        program.writeSettings(QStringLiteral("camerasubsystem.yml"),
                              "serverFaceDetectUrl: " + faces.url().toUtf8() + "\n");
        QVERIFY(startInWindow(program, 1926));
        // Sizes are given at 100%; windowOnScreen multiplies them by the row's scale.
        const QImage idle = windowPicture(QStringLiteral("quillet"), QSize(540, 240));
        QVERIFY(!idle.isNull());
        keep(idle, "quillet", "idle");
        // Before any picture is sent, nothing blue is on screen.
        QVERIFY(boundsOf(idle, isBlue).isEmpty());

        QImage blue(400, 300, QImage::Format_RGB32);
        blue.fill(QColor(20, 40, 230));
        const QString picture = QDir(m_pictures.path()).filePath(QStringLiteral("blue.png"));
        QVERIFY(blue.save(picture));
        PageClient page(QUrl(QStringLiteral("ws://127.0.0.1:1926")));
        QVERIFY(page.waitUntilReady());
        // The picture is passed as a file URL, as the page passes it. The log line confirms that
        // the page went on to show a file.
        page.call(QStringLiteral("calculateMd5"), {QUrl::fromLocalFile(picture).toString()});
        QVERIFY(page.waitForEvent(QStringLiteral("md5ResultEvent")));
        QVERIFY(waitUntil([&] { return program.logFiles().contains(QStringLiteral("qml - file path: file://")); }));

        // The masked picture: blue with a white middle where the face was.
        QImage masked;
        // The face is the middle quarter of the 400 × 300 picture, so the shown blue area must
        // have a white centre. Over 100 px of blue width shows the picture is on screen.
        QVERIFY(waitUntil([&] {
            masked = windowPicture(QStringLiteral("quillet"), QSize(540, 240));
            const QRect shown = boundsOf(masked, isBlue);
            return shown.width() > 100 && isWhite(masked.pixel(shown.center()));
        }));
        keep(masked, "quillet", "masked");
        // A single upload shows the picture was not sent a second time.
        QCOMPARE(faces.uploads().size(), 1);

        // A file that is no picture: the page tells so in red.
        const QString text = QDir(m_pictures.path()).filePath(QStringLiteral("notes.jpg"));
        QFile notes(text);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
        notes.close();
        // A text file with a picture's suffix. Over 50 red pixels mean the page shows its error
        // mark, and the log must name code 200003.
        page.call(QStringLiteral("calculateMd5"), {QUrl::fromLocalFile(text).toString()});
        QImage failed;
        QVERIFY(waitUntil([&] {
            failed = windowPicture(QStringLiteral("quillet"), QSize(540, 240));
            return countOf(failed, isErrorRed) > 50;
        }));
        keep(failed, "quillet", "failed");
        QVERIFY(program.logFiles().contains(QStringLiteral("processErrorOccurredEvent, errorCode: 200003")));
    }

    void quilletReviewCoversAMissedFace_data() { scales(); }

    // A masking that missed a face, reviewed as the user does: the review window opens from
    // the keyboard on the picture with the found face outlined, a drag over the other face adds
    // a box, and the applied correction covers both faces.
    void quilletReviewCoversAMissedFace()
    {
        // The same check as XvfbDisplay::canClick.
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("xdotool is missing");
        }
        FakeFaceDetectService faces;
        faces.setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply({foundFace})));
        QVERIFY(faces.listen());
        ProgramRunner program(QStringLiteral(QUILLET_EXECUTABLE));
        program.writeSettings(QStringLiteral("camerasubsystem.yml"),
                              "serverFaceDetectUrl: " + faces.url().toUtf8() + "\n");
        QVERIFY(startInWindow(program, 1926));
        const QString picture = QDir(m_pictures.path()).filePath(QStringLiteral("two faces.png"));
        QVERIFY(facesPicture().save(picture));
        PageClient page(QUrl(QStringLiteral("ws://127.0.0.1:1926")));
        QVERIFY(page.waitUntilReady());
        page.call(QStringLiteral("calculateMd5"), {QUrl::fromLocalFile(picture).toString()});
        QVERIFY(page.waitForEvent(QStringLiteral("review.maskingEvent")));

        const QRect mainWindow = windowOnScreen(QStringLiteral("quillet"), QSize(540, 240));
        QVERIFY(!mainWindow.isEmpty());
        QImage masked;
        QVERIFY(waitUntil([&] {
            masked = windowPicture(QStringLiteral("quillet"), QSize(540, 240));
            // Over 200 white pixels mean the found face has been painted over.
            return countOf(masked, isWhite) > 200;
        }));
        keep(masked, "quillet", "review-1-masked");

        // A click on the window's empty corner makes it the active one, as no window manager does
        // here.
        const QPoint corner = mainWindow.topLeft() + QPoint(20, 225) * m_scale;
        QVERIFY(m_display.input({QStringLiteral("mousemove"), QString::number(corner.x()), QString::number(corner.y()),
                                 QStringLiteral("click"), QStringLiteral("1")}));
        // ctrl+r must open the second, 600 × 450 window.
        QVERIFY(m_display.input({QStringLiteral("key"), QStringLiteral("ctrl+r")}));
        const QRect reviewWindow = windowOnScreen(QStringLiteral("quillet"), QSize(600, 450));
        QVERIFY(!reviewWindow.isEmpty());
        QImage opened;
        QRect shown;
        const bool showsThePicture = waitUntil([&] {
            opened = windowPicture(QStringLiteral("quillet"), QSize(600, 450));
            shown = boundsOf(opened, isFacesGround);
            // Over 300 px of the ground's colour in width shows the picture is drawn.
            return shown.width() > 300;
        });
        keep(opened, "quillet", "review-2-opened");
        QVERIFY(showsThePicture);
        // Fitted: the whole picture shows, its shape kept (the focus frame may hide its edges).
        QVERIFY(qAbs(double(shown.width()) / shown.height() - double(facesSize.width()) / facesSize.height()) < 0.02);

        // Picture pixels to the screen's.
        const double scale = double(shown.width()) / facesSize.width();
        const auto onScreen = [&](const QPoint &point) {
            const QPoint at = reviewWindow.topLeft() + shown.topLeft() + (QPointF(point) * scale).toPoint();
            return QStringList{QString::number(at.x()), QString::number(at.y())};
        };
        const QStringList from = onScreen(missedFace.topLeft());
        const QStringList middle = onScreen(missedFace.center());
        const QStringList to = onScreen(missedFace.bottomRight());
        // Drags from the missed face's top-left through its centre to its bottom-right, one
        // xdotool call per step.
        QVERIFY(m_display.input(QStringList{QStringLiteral("mousemove")} + from));
        QVERIFY(m_display.input({QStringLiteral("mousedown"), QStringLiteral("1")}));
        QVERIFY(m_display.input(QStringList{QStringLiteral("mousemove")} + middle));
        QVERIFY(m_display.input(QStringList{QStringLiteral("mousemove")} + to));
        QVERIFY(m_display.input({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QImage added;
        QVERIFY(waitUntil([&] {
            added = windowPicture(QStringLiteral("quillet"), QSize(600, 450));
            // The outline's pixel count grows with the scale, so the threshold does too.
            return countOf(added, isSelectionAmber) > 200 * m_scale;
        }));
        keep(added, "quillet", "review-3-added");

        // ctrl+Return applies the boxes. The second md5ResultEvent must carry the corrected
        // picture's URL and true.
        QVERIFY(m_display.input({QStringLiteral("key"), QStringLiteral("ctrl+Return")}));
        QVERIFY(page.waitForEvent(QStringLiteral("md5ResultEvent"), 2));
        const QVariantList corrected = page.events(QStringLiteral("md5ResultEvent")).at(1).second;
        QCOMPARE(corrected.value(1).toBool(), true);
        const QImage correctedPicture(QUrl(corrected.value(0).toString()).toLocalFile());
        QCOMPARE(correctedPicture.size(), facesSize);
        // Both face centres must be white and the corner (20, 20) still ground.
        QVERIFY(isWhite(correctedPicture.pixel(foundFace.center())));
        QVERIFY(isWhite(correctedPicture.pixel(missedFace.center())));
        QVERIFY(isFacesGround(correctedPicture.pixel(20, 20)));
        QImage applied;
        // The threshold counts an area, so it grows with the square of the scale: 8000 pixels at
        // 200%.
        QVERIFY(waitUntil([&] {
            applied = windowPicture(QStringLiteral("quillet"), QSize(540, 240));
            // The second box shows on the picture.
            return differingPixels(masked, applied) > 2000 * m_scale * m_scale;
        }));
        keep(applied, "quillet", "review-4-applied");
    }

    void brantleShowsTheAssessment_data() { scales(); }

    void brantleShowsTheAssessment()
    {
        FakeAssessStockServer server;
        QVERIFY(server.listen());
        ProgramRunner program(QStringLiteral(BRANTLE_EXECUTABLE));
        program.writeSettings(QStringLiteral("rpcsubsystem.yml"), "protocol: ws\nassessStockServerIp: 127.0.0.1\n");
        QVERIFY(startInWindow(program, 9502));
        const QImage idle = windowPicture(QStringLiteral("brantle"), QSize(540, 1140));
        QVERIFY(!idle.isNull());
        keep(idle, "brantle", "idle");

        PageClient page(QUrl(QStringLiteral("ws://127.0.0.1:9502")));
        QVERIFY(page.waitUntilReady());
        // Any stock code other than "999999" gets errorCode 0 from the fake.
        page.call(QStringLiteral("assessOneStock"), {QStringLiteral("603183"), 108615.0, 1838.0});
        QVERIFY(page.waitForEvent(QStringLiteral("assessOneStockResponseEvent")));
        QVERIFY(waitUntil([&] { return program.logFiles().contains(QStringLiteral("qml - profit: 12.35")); }));
        QImage answered;
        QVERIFY(waitUntil([&] {
            answered = windowPicture(QStringLiteral("brantle"), QSize(540, 1140));
            // Over 200 changed pixels show the answer on screen.
            return differingPixels(idle, answered) > 200;
        }));
        keep(answered, "brantle", "answered");

        // The fake returns a non-zero errorCode for this code. The page must then show at least 50
        // more red pixels than after the good answer.
        page.call(QStringLiteral("assessOneStock"), {QStringLiteral("999999"), 108615.0, 1838.0});
        QVERIFY(page.waitForEvent(QStringLiteral("errorOccurredEvent")));
        QImage refused;
        QVERIFY(waitUntil([&] {
            refused = windowPicture(QStringLiteral("brantle"), QSize(540, 1140));
            return countOf(refused, isErrorRed) > countOf(answered, isErrorRed) + 50;
        }));
        keep(refused, "brantle", "refused");
    }

    void brantleShowsSellOutAndFixAnswers_data() { scales(); }

    // The page opens on the tab it was left on, with the transactions it kept.
    void brantleShowsSellOutAndFixAnswers()
    {
        FakeAssessStockServer server;
        QVERIFY(server.listen());
        ProgramRunner program(QStringLiteral(BRANTLE_EXECUTABLE));
        program.writeSettings(QStringLiteral("rpcsubsystem.yml"), "protocol: ws\nassessStockServerIp: 127.0.0.1\n");
        // Three transactions and a target profit of 1838; the same text is later sent with
        // calculateSellOutPrice.
        const QString kept =
            R"({"transactionList":[{"type":"buy","price":3.111,"amount":24400},)"
            R"({"type":"sell","price":3.25,"amount":10000},{"type":"buy","price":2.99,"amount":3300}],)"
            R"("targetProfit":1838})";
        // Written before the start, so the page reads these values when it opens.
        pageSettings(program, {{"currentTabIndex", 1}, {"transactionListJson", kept}});
        QVERIFY(startInWindow(program, 9502));
        const QImage sellOut = windowPicture(QStringLiteral("brantle"), QSize(540, 1140));
        QVERIFY(!sellOut.isNull());
        keep(sellOut, "brantle", "sellout");

        PageClient page(QUrl(QStringLiteral("ws://127.0.0.1:9502")));
        QVERIFY(page.waitUntilReady());
        page.call(QStringLiteral("calculateSellOutPrice"), {kept});
        QVERIFY(page.waitForEvent(QStringLiteral("calculateSellOutPriceResponseEvent")));
        QImage priced;
        QVERIFY(waitUntil([&] {
            priced = windowPicture(QStringLiteral("brantle"), QSize(540, 1140));
            return differingPixels(sellOut, priced) > 200;
        }));
        keep(priced, "brantle", "sellout-priced");
        program.stop();

        // Only the tab changes; the transactions written earlier stay in the store.
        pageSettings(program, {{"currentTabIndex", 2}});
        QVERIFY(startInWindow(program, 9502));
        const QImage fix = windowPicture(QStringLiteral("brantle"), QSize(540, 1140));
        QVERIFY(!fix.isNull());
        // A new client, because the previous one was connected to the stopped program.
        PageClient fixPage(QUrl(QStringLiteral("ws://127.0.0.1:9502")));
        QVERIFY(fixPage.waitUntilReady());
        fixPage.call(QStringLiteral("calculateFixEffect"), {1838, 3.111, 24400, 2.99, 3.17, 10000});
        QVERIFY(fixPage.waitForEvent(QStringLiteral("calculateFixEffectResponseEvent")));
        QImage fixed;
        QVERIFY(waitUntil([&] {
            fixed = windowPicture(QStringLiteral("brantle"), QSize(540, 1140));
            // The CalculateFixEffect answer has eight rows, so the threshold is higher than for
            // the single sell-out answer.
            return differingPixels(fix, fixed) > 2000;
        }));
        keep(fixed, "brantle", "fix-effect");
    }

    void brantleShowsAStartUnderWay_data() { scales(); }

    // Start pressed in the real window while the server keeps its answer: the button turns
    // busy and takes no second press, until the back end gives up on the answer and the page
    // says so.
    void brantleShowsAStartUnderWay()
    {
        if (!XvfbDisplay::canClick()) {
            QSKIP("xdotool is missing");
        }
        FakeAssessStockWebSocketServer server;
        QVERIFY(server.listen());
        ProgramRunner program(QStringLiteral(BRANTLE_EXECUTABLE));
        program.writeSettings(QStringLiteral("rpcsubsystem.yml"), "protocol: ws\nassessStockServerIp: 127.0.0.1\n");
        // Sets the wait for an answer to 8000 ms, which the final log check looks for.
        program.setEnvironment(QStringLiteral("OMBREL_ANSWER_TIMEOUT_MS"), QStringLiteral("8000"));
        QVERIFY(startInWindow(program, 9502));
        // The press must reach a program that is already connected to the fake.
        QVERIFY(waitUntil([&] { return server.connectionCount() > 0; }));
        const QImage idle = windowPicture(QStringLiteral("brantle"), QSize(540, 1140));
        QVERIFY(!idle.isNull());
        const QRect window = windowOnScreen(QStringLiteral("brantle"), QSize(540, 1140));
        // The search skips the top tenth so that the tab bar's green icon is not taken for Start.
        // At 200% the window is 2280 px tall, so rows above 228 are skipped and the bounds are
        // moved back down by that amount.
        const QRect startIcon = boundsOf(idle.copy(0, idle.height() / 10, idle.width(), idle.height()), isStartGreen)
                                    .translated(0, idle.height() / 10);
        QVERIFY2(startIcon.width() > 10, qPrintable(QStringLiteral("Start icon at %1,%2 %3x%4")
                                                        .arg(startIcon.x())
                                                        .arg(startIcon.y())
                                                        .arg(startIcon.width())
                                                        .arg(startIcon.height())));
        // The whole button: its icon, its text and where the indicator turns.
        const QRect button(idle.width() / 2 - 100 * m_scale, startIcon.top() - 8 * m_scale, 200 * m_scale,
                           startIcon.height() + 16 * m_scale);

        // Pressed twice: the second press finds the button busy.
        m_display.click(window.topLeft() + startIcon.center(), 2);
        QImage busy;
        QVERIFY(waitUntil([&] {
            busy = m_display.screenshot().copy(window);
            // The button's region is the window's middle 200 px at 100%, reaching 8 px beyond the
            // icon above and below. It must change by over 200 pixels.
            return differingPixels(idle.copy(button), busy.copy(button)) > 200;
        }));
        keep(busy, "brantle", "start-under-way");

        // Each picture waits for the window to hold still, which it does not while it is busy.
        QImage unanswered;
        // Up to 30 s, enough for the 8 s wait to run out.
        QVERIFY(waitUntil(
            [&] {
                unanswered = windowPicture(QStringLiteral("brantle"), QSize(540, 1140));
                return countOf(unanswered, isErrorRed) > countOf(idle, isErrorRed) + 50;
            },
            30000));
        keep(unanswered, "brantle", "start-unanswered");
        // The button must be back to its idle pixels exactly.
        QCOMPARE(differingPixels(idle.copy(button), unanswered.copy(button)), 0);
        QStringList requests;
        for (const QByteArray &message : server.messages()) {
            requests << QCborValue::fromCbor(message).toMap().value(QStringLiteral("function")).toString();
        }
        // A single StockAssessRequest shows that the second press sent nothing.
        QCOMPARE(requests, QStringList{QStringLiteral("StockAssessRequest")});
        // On failure, prints the last 3000 characters of the log.
        QVERIFY2(waitUntil([&] {
                     return program.logFiles().contains(QStringLiteral("no StockAssessResponse within 8000 ms"));
                 }),
                 qPrintable(program.logFiles().right(3000)));
    }

private:
    void scales()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("language");
        // Each row gives the scale factor and the locale; the 200% row also switches the page to
        // Chinese.
        QTest::newRow("100%") << "1"
                              << "C.UTF-8";
        QTest::newRow("200% zh_CN") << "2"
                                    << "zh_CN.UTF-8";
    }

    // Page settings as the program's settings store keeps them.
    static void pageSettings(const ProgramRunner &program, const QVariantMap &values)
    {
        // Only the given keys are written; the others keep their stored values.
        QSettings store(program.home() + QStringLiteral("/.config/Orvanta/Brantle.conf"), QSettings::IniFormat);
        for (auto value = values.cbegin(); value != values.cend(); ++value) {
            store.setValue(value.key(), value.value());
        }
    }

    // Starts the program on the test's display and waits until its page has connected:
    // the page asks for the built-in photo as soon as its channel is open.
    bool startInWindow(ProgramRunner &program, quint16 port)
    {
        // QFETCH reads the current scales() row, so only tests fed by scales() may call this.
        QFETCH(QString, scale);
        QFETCH(QString, language);
        // m_scale and m_row are kept for windowOnScreen, the button geometry and keep().
        m_scale = scale.toInt();
        m_row = QString::fromLatin1(QTest::currentDataTag());
        // xcb and DISPLAY send the window to this server, and QT_SCALE_FACTOR sets 100% or 200%.
        // Both LANG and LC_ALL are set so the locale is the row's.
        program.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setEnvironment(QStringLiteral("DISPLAY"), m_display.name());
        program.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), scale);
        program.setEnvironment(QStringLiteral("LANG"), language);
        program.setEnvironment(QStringLiteral("LC_ALL"), language);
        if (!program.start() || !program.waitForListening(port)) {
            qWarning().noquote() << program.output();
            return false;
        }
        const QDir photos(program.home() + QStringLiteral("/.local/share/DCIM/Hollowmere"));
        return waitUntil([&] { return !photos.entryList(QDir::Files).isEmpty(); });
    }

    // Where the program's window of that size is once it is on screen; empty when it never is.
    QRect windowOnScreen(const QString &className, const QSize &size) const
    {
        QRect window;
        // At 200%, a 540 × 240 window is looked for as 1080 × 480.
        const QSize expected = size * m_scale;
        // window is assigned inside the predicate, so the last found rectangle is returned.
        if (!waitUntil([&] { return !(window = m_display.windowOf(className, expected)).isEmpty(); })) {
            qWarning() << "no window of" << className << "at" << expected;
        }
        return window;
    }

    // The program's window once it is on screen at its size and two pictures of it agree.
    QImage windowPicture(const QString &className, const QSize &size) const
    {
        const QRect window = windowOnScreen(className, size);
        if (window.isEmpty()) {
            return {};
        }
        QImage previous;
        QImage current;
        // Captures repeat until two in a row are identical. If the window never settles, the last
        // capture is returned anyway.
        waitUntil([&] {
            previous = current;
            current = m_display.screenshot().copy(window);
            return !previous.isNull() && previous == current;
        });
        return current;
    }

    // With OMBREL_SCREENSHOT_DIR set, the pictures the test looked at are kept there.
    void keep(const QImage &picture, const char *program, const char *stage) const
    {
        const QString folder = qEnvironmentVariable("OMBREL_SCREENSHOT_DIR");
        if (folder.isEmpty()) {
            return;
        }
        QDir().mkpath(folder);
        QString row = m_row;
        // "200% zh_CN" becomes "200-zh_CN", giving a file such as "brantle-200-zh_CN-idle.png".
        row.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]+")), QStringLiteral("-"));
        picture.save(QDir(folder).filePath(
            QStringLiteral("%1-%2-%3.png").arg(QLatin1String(program), row, QLatin1String(stage))));
    }

    // One Xvfb serves the whole class; it starts in initTestCase and ends with the test object.
    XvfbDisplay m_display;
    // Holds the pictures the quillet tests hand to the program.
    QTemporaryDir m_pictures;
    int m_scale = 1;
    QString m_row;
};

QTEST_MAIN(PageWindowsTest)
#include "tst_pagewindows.moc"
