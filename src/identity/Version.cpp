/*
 * The version name is the version code followed by a fixed suffix.
 */
#include "Version.h"

Version::Version(QObject *parent)
    : QObject(parent)
    , m_versionCode(14150)
    , m_versionName(QStringLiteral("%1.2019.9.30").arg(m_versionCode))
{
}
