#include "AssessLog.h"
#include "AssessServer.h"
#include "PriceDataStore.h"
#include "ServerOptions.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// Installed, the sample data sits at a fixed place relative to the server and is the default;
// in the build tree there is none and --data is required.
QString installedSampleData()
{
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/" OMBREL_INSTALLED_SAMPLE_DATA));
    return folder.exists() ? folder.absolutePath() : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ombrel-assessd"));

    ServerOptions options(installedSampleData());
    if (!options.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(options.errorText()), qPrintable(options.helpText()));
        return 2;
    }
    if (options.helpRequested()) {
        std::fputs(qPrintable(options.helpText()), stdout);
        return 0;
    }

    PriceDataStore store;
    if (!store.load(options.dataFolder())) {
        return 1;
    }
    qCInfo(lcAssessd).noquote() << "fees:" << options.feeSchedule().toString();
    AssessServer server(store, options.feeSchedule());
    if (!server.listen(options.address(), options.webSocketPort(), options.udpPort())) {
        return 1;
    }
    return QCoreApplication::exec();
}
