/*
 * Defines the constructor; the object only takes its Qt parent.
 */
#include "LogicControlConfiguration.h"

namespace com::orvanta::vantix {

LogicControlConfiguration::LogicControlConfiguration(QObject *parent)
    : QObject(parent)
{
}

} // namespace com::orvanta::vantix
