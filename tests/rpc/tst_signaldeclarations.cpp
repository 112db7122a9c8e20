/*
 * Checks that each of five RPC classes declares exactly the expected report signals, with the
 * expected signatures and in the expected order. declaredSignals reads a class's own methods from
 * its meta-object and keeps only the signals. Each data row pairs that list with a hand-written
 * expected list, and the single test compares the two. An added, missing, renamed or reordered
 * signal fails its row.
 */
#include "AssessStockServerCommander.h"
#include "AssessStockServerCommanderWebSocket.h"
#include "AssessStockServerWorker.h"
#include "AssessStockServerWorkerWebSocket.h"
#include "Communicator.h"

#include <QMetaMethod>
#include <QtTest>

namespace {

QStringList declaredSignals(const QMetaObject &metaObject)
{
    QStringList signatures;
    // Starting at methodOffset skips methods inherited from base classes such as QObject, so only
    // the class's own signals are listed, in the order the class declares them.
    for (int index = metaObject.methodOffset(); index < metaObject.methodCount(); ++index) {
        const QMetaMethod method = metaObject.method(index);
        if (method.methodType() == QMetaMethod::Signal) {
            // methodSignature gives the normalized form that string-based connects match against,
            // such as shouldReportErrorCode(qlonglong,QString).
            signatures.append(QString::fromLatin1(method.methodSignature()));
        }
    }
    return signatures;
}

const QString stockAssess = QStringLiteral("shouldReportStockAssessResponse(int,float,float,float,int)");
const QString sellOut = QStringLiteral("shouldReportCalculateSellOutPriceResponse(float,float,float,float)");
const QString fixEffect = QStringLiteral("shouldReportCalculateFixEffectResponse(QString)");
const QString randomStockCode = QStringLiteral("shouldReportRandomStockCodeResponse(QString)");
const QString errorCode = QStringLiteral("shouldReportErrorCode(qlonglong,QString)");
const QString disconnected = QStringLiteral("webSocketDisconnected()");

} // namespace

// Listeners connect by signature, and the page contract lists the reports in a fixed order;
// both are part of each class's interface.
class SignalDeclarationTest : public QObject {
    Q_OBJECT
private slots:
    void signalsInOrder_data();
    void signalsInOrder();
};

void SignalDeclarationTest::signalsInOrder_data()
{
    QTest::addColumn<QStringList>("declared");
    QTest::addColumn<QStringList>("expected");

    // The classes declare the same reports in different orders, so each row spells out its own
    // expected list.
    QTest::newRow("AssessStockServerCommanderWebSocket")
        << declaredSignals(AssessStockServerCommanderWebSocket::staticMetaObject)
        << QStringList{disconnected, stockAssess, sellOut, fixEffect, randomStockCode, errorCode};
    QTest::newRow("AssessStockServerWorkerWebSocket")
        << declaredSignals(AssessStockServerWorkerWebSocket::staticMetaObject)
        << QStringList{fixEffect, sellOut, disconnected, stockAssess, randomStockCode, errorCode};
    QTest::newRow("AssessStockServerCommander")
        << declaredSignals(AssessStockServerCommander::staticMetaObject)
        << QStringList{stockAssess, sellOut, fixEffect, randomStockCode, errorCode};
    QTest::newRow("AssessStockServerWorker")
        << declaredSignals(AssessStockServerWorker::staticMetaObject)
        << QStringList{fixEffect, sellOut, stockAssess, randomStockCode, errorCode};
    // Communicator declares the same six signals as the WebSocket commander, but in a different
    // order.
    QTest::newRow("Communicator") << declaredSignals(Communicator::staticMetaObject)
                                  << QStringList{randomStockCode, fixEffect,   sellOut,
                                                 disconnected,    stockAssess, errorCode};
}

void SignalDeclarationTest::signalsInOrder()
{
    QFETCH(QStringList, declared);
    QFETCH(QStringList, expected);

    // Comparing the lists fails on any difference in count, spelling or order.
    QCOMPARE(declared, expected);
}

QTEST_GUILESS_MAIN(SignalDeclarationTest)
#include "tst_signaldeclarations.moc"
