#include "test_forks.h"

#include <gtest/gtest.h>
#include <QEvent>

#ifdef MIRAVOLT_GUI_TESTS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char **argv)
{
    testing_support::serveForksIfAsked(&argc, &argv);
#ifdef MIRAVOLT_GUI_TESTS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the client does, for the tests of the embedded browser.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
#else
    QCoreApplication application(argc, argv);
#endif
    QCoreApplication::setApplicationName(QStringLiteral("miravolt-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Objects a test left to deleteLater (network managers with their HTTP threads among
    // them) go before the application does; no event loop runs after the last test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
