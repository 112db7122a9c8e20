#include "PageDropper.h"

#include <QApplication>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QWebChannel>
#include <QtQuickTest>

// The pages run in a widgets application, as in the programs: their file dialogs need it.
// They keep their settings in the store of the organisation and application: the tests get
// a private, empty one. Its server URL points at a closed port so that a page never reaches
// a program that another test runs.
int main(int argc, char **argv)
{
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("OmbrelPageTest"));
    QSettings().setValue(QStringLiteral("webSocketServerUrl"), QStringLiteral("ws://127.0.0.1:9"));
    // qwebchannel.js, which the pages import, is a resource of the Qt WebChannel library.
    Q_UNUSED(QWebChannel::staticMetaObject.className());
    qmlRegisterSingletonType<PageDropper>("Ombrel.PageTest", 1, 0, "PageDropper",
                                          [](QQmlEngine *, QJSEngine *) -> QObject * { return new PageDropper; });
    return quick_test_main(argc, argv, "pages", QUICK_TEST_SOURCE_DIR);
}
