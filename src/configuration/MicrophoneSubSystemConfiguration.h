#pragma once

#include <QObject>
#include <QString>

namespace com::orvanta::vantix {

// Compiled-in values of the speech subsystem; no settings file feeds them.
class MicrophoneSubSystemConfiguration : public QObject {
    Q_OBJECT
public:
    explicit MicrophoneSubSystemConfiguration(QObject *parent = nullptr);

    QString speechSdkLibraryDirectory() const { return m_speechSdkLibraryDirectory; }

private:
    QString m_speechSdkLibraryDirectory = QStringLiteral("/root/Temp/Linux_iat1166_tts_online1166_3f7d21b9/libs/x64/");
};

} // namespace com::orvanta::vantix
