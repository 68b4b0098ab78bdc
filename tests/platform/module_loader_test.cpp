// Finding a module's entry point: the first path that loads and has it wins, and a failure
// names every path's reason.
#include "platform/module_loader.h"

#include <gtest/gtest.h>

namespace {

TEST(ModuleLoader, TheFirstModuleWithTheEntryPointWinsAndAFailureNamesEveryReason)
{
    const QString missing = QStringLiteral("/nonexistent/libmiravolt_nothing.so");
    const QString zlib = QStringLiteral("libz.so.1");

    QString failure;
    EXPECT_NE(platform::loadModuleEntry({missing, zlib}, "zlibVersion", failure), nullptr);

    failure.clear();
    EXPECT_EQ(platform::loadModuleEntry({missing, zlib}, "miravolt_no_such_entry", failure), nullptr);
    EXPECT_TRUE(failure.contains(missing)) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("libz.so.1: no entry point miravolt_no_such_entry")))
        << failure.toStdString();

    failure.clear();
    EXPECT_EQ(platform::loadModuleEntry({}, "zlibVersion", failure), nullptr);
    EXPECT_EQ(failure, QStringLiteral("no module to load"));
}

TEST(ModuleLoader, AModuleIsLookedForBesideTheProgramFirstThenWhereItWasBuilt)
{
    const QStringList paths = platform::modulePaths(QStringLiteral("/build/src/libmiravolt_x.so"));
    ASSERT_EQ(paths.size(), 2);
    EXPECT_TRUE(paths[0].endsWith(QStringLiteral("/libmiravolt_x.so")));
    EXPECT_EQ(paths[1], QStringLiteral("/build/src/libmiravolt_x.so"));
}

} // namespace
