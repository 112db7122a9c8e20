/*
 * Passes the page's apply request on unchanged as shouldApply.
 */
#include "ReviewEntryPoint.h"

void ReviewEntryPoint::apply(QString maskedUrl, QString boxesJson)
{
    Q_EMIT shouldApply(maskedUrl, boxesJson);
}
