/*
 * Defines the constructor; it only sets the Qt parent.
 */
#include "RpcSubSystemConfiguration.h"

namespace com::orvanta::vantix {

RpcSubSystemConfiguration::RpcSubSystemConfiguration(QObject *parent)
    : QObject(parent)
{
}

} // namespace com::orvanta::vantix
