/*
 * Only passes the parent on to QObject; the signal bodies come from moc.
 */
#include "LcSignalProxySolid.h"

LcSignalProxySolid::LcSignalProxySolid(QObject *parent)
    : QObject(parent)
{
}
