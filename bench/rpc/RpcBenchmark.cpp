// Costs of the assess-stock RPC: building and serialising requests, handling responses, and
// a whole request/report round trip over each transport next to a bare echo over the same
// transport, which shows what the RPC layer adds to the socket's own cost.
#include "AssessStockResponseHandler.h"
#include "AssessStockServerWorker.h"
#include "AssessStockServerWorkerWebSocket.h"
#include "EchoUdpServer.h"
#include "EchoWebSocketServer.h"
#include "MessageFactory.h"
#include "ReplyWaiter.h"
#include "RpcSettingsFile.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QWebSocket>

#include <benchmark/benchmark.h>
#include <log4cxx/level.h>
#include <log4cxx/logger.h>

namespace {

// Serialises a CBOR map with `function` first and `errorCode` last. It is the canned reply handed
// to the echo servers of the round trips, and the valid input to the handler benchmarks.
QByteArray stockAssessResponse()
{
    return QCborMap{{QStringLiteral("function"), QStringLiteral("StockAssessResponse")},
                    {QStringLiteral("averageHoldDateAmount"), 12},
                    {QStringLiteral("averageBuyAmount"), 300},
                    {QStringLiteral("averageHoldProfit"), 3.456},
                    {QStringLiteral("averageBuyInPrice"), 7.1289},
                    {QStringLiteral("averageSellPrice"), 8.2},
                    {QStringLiteral("errorCode"), 0}}
        .toCborValue()
        .toCbor();
}

// Builds a list of `elements` price pairs, each 0.01 lower than the one before. For 3 that gives
// fixPrice 10.0, 9.99, 9.98 and sellPrice 11.0, 10.99, 10.98; 0 gives an empty list.
QByteArray fixEffectResponse(int elements)
{
    QCborArray list;
    for (int index = 0; index < elements; ++index) {
        list.append(QCborMap{{QStringLiteral("fixPrice"), 10.0 - index * 0.01},
                             {QStringLiteral("sellPrice"), 11.0 - index * 0.01}});
    }
    return QCborMap{{QStringLiteral("function"), QStringLiteral("CalculateFixEffectResponse")},
                    {QStringLiteral("fixEffectList"), list},
                    {QStringLiteral("errorCode"), 0}}
        .toCborValue()
        .toCbor();
}

// Uses the same arguments the round trips pass to assessOneStock, so the bare echoes send a
// payload built from the same request.
QByteArray stockAssessRequest()
{
    return MessageFactory::serializeRequest(
        MessageFactory::stockAssessRequest(QStringLiteral("600519"), 5000.0f, 0.1f));
}

// The client sends no request until its handshake completes, so ask until one is answered.
bool warmUp(AssessStockServerWorkerWebSocket &worker, ReplyWaiter &reports)
{
    // An unanswered attempt just sends another request. An answer to any earlier attempt also ends
    // the loop, so the handshake is over before timing starts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        worker.assessOneStock(QStringLiteral("600519"), 5000.0f, 0.1f);
        if (reports.wait(50)) {
            return true;
        }
    }
    return false;
}

// Once SkipWithError is set, Google Benchmark ends the timed loop at its next check, so one lost
// answer stops the benchmark instead of stalling every later iteration.
void stopUnlessAnswered(benchmark::State &state, bool answered)
{
    if (!answered) {
        state.SkipWithError("no answer within a second");
    }
}

void BM_SerializeStockAssessRequest(benchmark::State &state)
{
    for (auto _ : state) {
        // DoNotOptimize keeps the serialised bytes alive, so the compiler cannot drop the work
        // being measured.
        benchmark::DoNotOptimize(MessageFactory::serializeRequest(
            MessageFactory::stockAssessRequest(QStringLiteral("600519"), 5000.0f, 0.1f)));
    }
}
BENCHMARK(BM_SerializeStockAssessRequest);

void BM_SerializeFixEffectRequest(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(MessageFactory::serializeRequest(
            MessageFactory::calculateFixEffectRequest(10, 12.5f, 1000, 11.0f, 12.0f, 20000)));
    }
}
BENCHMARK(BM_SerializeFixEffectRequest);

void BM_SerializeSellOutPriceRequest(benchmark::State &state)
{
    // The text is range(0) spaces, so bytes processed count characters of the transaction list,
    // not the size of the serialised request.
    const QString transactions(static_cast<int>(state.range(0)), QLatin1Char(' '));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MessageFactory::serializeRequest(MessageFactory::calculateSellOutPriceRequest(transactions)));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SerializeSellOutPriceRequest)->Arg(64)->Arg(4096)->Arg(65000);

void BM_ProcessStockAssessResponse(benchmark::State &state)
{
    // Built once outside the loop, so only processMessage is timed.
    AssessStockResponseHandler handler(ProgramFeature::UdpTransport);
    const QByteArray response = stockAssessResponse();
    for (auto _ : state) {
        handler.processMessage(response);
    }
}
BENCHMARK(BM_ProcessStockAssessResponse);

void BM_ProcessFixEffectResponse(benchmark::State &state)
{
    AssessStockResponseHandler handler(ProgramFeature::UdpTransport);
    const QByteArray response = fixEffectResponse(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        handler.processMessage(response);
    }
    // Throughput uses the encoded size, which makes the 1, 10, 100 and 1000 element runs
    // comparable.
    state.SetBytesProcessed(state.iterations() * response.size());
}
BENCHMARK(BM_ProcessFixEffectResponse)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void BM_ProcessMalformedMessage(benchmark::State &state)
{
    AssessStockResponseHandler handler(ProgramFeature::UdpTransport);
    // The first 40 bytes cut the map off partway through its entries, so this times how a
    // truncated message is turned away.
    const QByteArray garbage = stockAssessResponse().left(40);
    for (auto _ : state) {
        handler.processMessage(garbage);
    }
}
BENCHMARK(BM_ProcessMalformedMessage);

void BM_WebSocketRoundTrip(benchmark::State &state)
{
    EchoWebSocketServer server(stockAssessResponse());
    server.listen();
    AssessStockServerWorkerWebSocket worker(ProgramFeature::UdpTransport);
    ReplyWaiter reports;
    // Waiting on the worker's report signal means each timed iteration covers building, sending,
    // receiving and handling the response, not just the socket.
    reports.listenTo(&worker, &AssessStockServerWorkerWebSocket::shouldReportStockAssessResponse);
    if (!warmUp(worker, reports)) {
        state.SkipWithError("the client did not connect");
        return;
    }
    for (auto _ : state) {
        worker.assessOneStock(QStringLiteral("600519"), 5000.0f, 0.1f);
        // Each iteration waits for its own answer before sending again, so requests never overlap.
        stopUnlessAnswered(state, reports.wait());
    }
}
BENCHMARK(BM_WebSocketRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_WebSocketBareEcho(benchmark::State &state)
{
    EchoWebSocketServer server;
    server.listen();
    QWebSocket client;
    ReplyWaiter connection;
    // The client waits for `connected` before the loop, so no message is sent before the handshake
    // and the handshake is never timed.
    connection.listenTo(&client, &QWebSocket::connected);
    ReplyWaiter echoes;
    echoes.listenTo(&client, &QWebSocket::binaryMessageReceived);
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:11244")));
    if (!connection.wait()) {
        state.SkipWithError("the client did not connect");
        return;
    }
    const QByteArray request = stockAssessRequest();
    for (auto _ : state) {
        client.sendBinaryMessage(request);
        stopUnlessAnswered(state, echoes.wait());
    }
}
BENCHMARK(BM_WebSocketBareEcho)->Unit(benchmark::kMicrosecond);

// Unlike the WebSocket round trip, this one has no warm-up, because UDP has no handshake to wait
// for.
void BM_UdpRoundTrip(benchmark::State &state)
{
    EchoUdpServer server(stockAssessResponse());
    server.bind();
    AssessStockServerWorker worker(ProgramFeature::UdpTransport);
    ReplyWaiter reports;
    reports.listenTo(&worker, &AssessStockServerWorker::shouldReportStockAssessResponse);
    for (auto _ : state) {
        worker.assessOneStock(QStringLiteral("600519"), 5000.0f, 0.1f);
        stopUnlessAnswered(state, reports.wait());
    }
}
BENCHMARK(BM_UdpRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_UdpBareEcho(benchmark::State &state)
{
    EchoUdpServer server;
    server.bind();
    QUdpSocket client;
    // Port 0 lets the system pick a free port; the echo comes back to whichever port the client is
    // bound to.
    client.bind(QHostAddress(QHostAddress::LocalHost), 0);
    // Drained inside the notification, as the commander does.
    QObject::connect(&client, &QUdpSocket::readyRead, &client, [&client] {
        while (client.hasPendingDatagrams()) {
            client.receiveDatagram();
        }
    });
    ReplyWaiter echoes;
    // It is connected after the draining lambda, and Qt calls slots in connection order, so each
    // datagram is already read when the waiter returns.
    echoes.listenTo(&client, &QUdpSocket::readyRead);
    const QByteArray request = stockAssessRequest();
    for (auto _ : state) {
        client.writeDatagram(request, QHostAddress(QHostAddress::LocalHost), 12091);
        stopUnlessAnswered(state, echoes.wait());
    }
}
BENCHMARK(BM_UdpBareEcho)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The application object exists before any benchmark creates sockets or servers.
    QCoreApplication application(argc, argv);
    // Every message is logged at debug level; without a reader that is pure overhead.
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getOff());
    // As a local of main, it stays in scope until RunSpecifiedBenchmarks has returned.
    const RpcSettingsFile settings("protocol: ws\nassessStockServerIp: 127.0.0.1\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
