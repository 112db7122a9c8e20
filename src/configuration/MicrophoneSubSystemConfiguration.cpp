/*
 * Defines the constructor; the compiled-in directory needs no further set-up.
 */
#include "MicrophoneSubSystemConfiguration.h"

namespace com::orvanta::vantix {

MicrophoneSubSystemConfiguration::MicrophoneSubSystemConfiguration(QObject *parent)
    : QObject(parent)
{
}

} // namespace com::orvanta::vantix
