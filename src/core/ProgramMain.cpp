/*
 * Sets the program up in a fixed order. It creates the application and installs the optional
 * translation, names the program and starts logging. It then builds the controller and the
 * BuiltinApplicationProgram in their own scope and runs the event loop. That scope closes before
 * shutdownLogging(), so both objects are destroyed while every log output still works. The main
 * page is loaded only after the controller reports that its WebSocket server is ready.
 */
#include "ProgramMain.h"

#include "ApplicationNameManager.h"
#include "BuiltinApplicationProgram.h"
#include "HoarLogic.h"
#include "LogFileManager.h"
#include "ProgramProfile.h"

#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

namespace {

// Returns whether the translation loaded and reports through installed whether Qt accepted it. For
// a non-Chinese locale the && stops before load() is tried, so the result is false.
bool loadTranslation(QTranslator &translator, const QLocale &locale, bool &installed)
{
    // The translation is Chinese: other users keep the pages' English texts.
    const bool loaded = locale.language() == QLocale::Chinese &&
                        translator.load(QStringLiteral(":/AptF"), QString(), QString(), QString());
    // Installed even when loading failed: the program then runs untranslated.
    installed = QCoreApplication::installTranslator(&translator);
    return loaded;
}

} // namespace

int runProgram(int argc, char *argv[], const ProgramProfile &profile)
{
    QApplication application(argc, argv);
    QTranslator translator;
    const QLocale locale = QLocale::system();
    bool installed = false;
    // Done before the controller exists, because ErrorCodeTranslator translates its messages when
    // it is built.
    const bool loaded = loadTranslation(translator, locale, installed);
    qDebug().noquote() << __FILE__ << __LINE__ << "main"
                       << ", translation install result: " << installed << ", start: " << QObject::tr("Start")
                       << ", locale name: " << locale.name() << ", load result: " << loaded;

    // Must come before LogFileManager, because the log file is named after the application name
    // set here.
    ApplicationNameManager applicationNameManager(profile.applicationName);
    LogFileManager logFileManager;
    logFileManager.startLogging();

    int exitCode = 0;
    {
        // Destroyed at the closing brace, after program, which is declared later and so goes
        // first, and before logging shuts down.
        HoarLogic logic(profile);
        logic.setLogFileManager(&logFileManager);
        QObject::connect(&application, &QGuiApplication::applicationStateChanged, &logic,
                         &HoarLogic::reportApplicationState);
        qRegisterMetaType<QStringList>("OmbrelQStringList");

        // The page program receives the bridge secret's text so the page can bring it when it
        // connects.
        BuiltinApplicationProgram program(profile.features, logic.bridgeSecret().text());
        QObject::connect(&logic, &HoarLogic::webSocketServerReady, &program, &BuiltinApplicationProgram::loadMainPage);

        // The exit code is kept outside the scope because the controller and program are gone once
        // exec() has returned.
        exitCode = QApplication::exec();
    }
    logFileManager.shutdownLogging();
    return exitCode;
}
