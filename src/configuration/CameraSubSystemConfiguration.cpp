/*
 * Holds only the constructor, which sets the QObject parent.
 */
#include "CameraSubSystemConfiguration.h"

namespace com::calderix::tarnclient {

CameraSubSystemConfiguration::CameraSubSystemConfiguration(QObject *parent)
    : QObject(parent)
{
}

} // namespace com::calderix::tarnclient
