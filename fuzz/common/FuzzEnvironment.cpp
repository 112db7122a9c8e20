#include "FuzzEnvironment.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <log4cxx/level.h>
#include <log4cxx/logger.h>

#include <cstring>
#include <vector>

namespace {

const char *const defaultFlags[] = {"-timeout=10", "-rss_limit_mb=2048"};

bool named(int argc, char **argv, const char *flag)
{
    const char *end = std::strchr(flag, '=');
    const std::size_t length = static_cast<std::size_t>(end - flag) + 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, length) == 0) {
            return true;
        }
    }
    return false;
}

void discardQtMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

void FuzzEnvironment::setUp(int *argc, char ***argv, std::initializer_list<const char *> targetFlags)
{
    addDefaultFlags(argc, argv, targetFlags);
    // Lives for the whole run: libFuzzer never returns to main.
    static int applicationArgc = 1;
    new QCoreApplication(applicationArgc, *argv);
    silenceLogging();
}

void FuzzEnvironment::addDefaultFlags(int *argc, char ***argv, std::initializer_list<const char *> targetFlags)
{
    // libFuzzer reads the arguments after this hook returns; the new array outlives the run.
    static std::vector<char *> arguments;
    arguments.assign(*argv, *argv + *argc);
    std::vector<const char *> flags(std::begin(defaultFlags), std::end(defaultFlags));
    flags.insert(flags.end(), targetFlags);
    for (const char *flag : flags) {
        if (!named(*argc, *argv, flag)) {
            arguments.push_back(const_cast<char *>(flag));
        }
    }
    const int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    *argc = count;
    *argv = arguments.data();
}

void FuzzEnvironment::silenceLogging()
{
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getOff());
    // A fatal message still ends the process after the handler returns, so crashes stay visible.
    qInstallMessageHandler(discardQtMessage);
}
