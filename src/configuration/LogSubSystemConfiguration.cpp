/*
 * Defines the constructor, which only parents the object.
 */
#include "LogSubSystemConfiguration.h"

namespace com::orvanta::vantix {

LogSubSystemConfiguration::LogSubSystemConfiguration(QObject *parent)
    : QObject(parent)
{
}

} // namespace com::orvanta::vantix
