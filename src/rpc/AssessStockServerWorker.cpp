/*
 * Creates the UDP commander and forwards its reports.
 */
#include "AssessStockServerWorker.h"

#include "ReportForwarding.h"

AssessStockServerWorker::AssessStockServerWorker(ProgramFeatures features, QObject *parent)
    : QObject(parent)
    , AssessStockRequests(new AssessStockServerCommander(features, this))
{
    ReportForwarding::connect(m_commander, this);
}
