#pragma once

#include <QObject>

// Every level of the assess-stock chain (response handler, commander, worker, communicator)
// carries the same five report signals under the same names. This connects them level to
// level, signal to signal, so the chain is wired in one place.
class ReportForwarding {
public:
    ReportForwarding() = delete;

    template <typename Source, typename Target> static void connect(Source *source, Target *target)
    {
        QObject::connect(source, &Source::shouldReportStockAssessResponse, target,
                         &Target::shouldReportStockAssessResponse);
        QObject::connect(source, &Source::shouldReportCalculateSellOutPriceResponse, target,
                         &Target::shouldReportCalculateSellOutPriceResponse);
        QObject::connect(source, &Source::shouldReportCalculateFixEffectResponse, target,
                         &Target::shouldReportCalculateFixEffectResponse);
        QObject::connect(source, &Source::shouldReportRandomStockCodeResponse, target,
                         &Target::shouldReportRandomStockCodeResponse);
        QObject::connect(source, &Source::shouldReportErrorCode, target, &Target::shouldReportErrorCode);
    }
};
