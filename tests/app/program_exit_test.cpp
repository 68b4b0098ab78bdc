// The real program ended early, before its window: it must end as it says, not crash while its
// start-up workers are still running.
#include "app_tests_paths.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>

TEST(ProgramExit, AnUnreadableConfigurationEndsTheProgramWithItsMessageEveryTime)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // On one processor the start-up workers are still busy when the configuration has been
    // read, as on a loaded machine: a teardown that does not wait for them aborts.
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    for (int run = 0; run < 3; ++run) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setChildProcessModifier([first] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(first, &one);
            sched_setaffinity(0, sizeof(one), &one);
        });
        program.start(QStringLiteral(MIRAVOLT_PROGRAM), {QStringLiteral("--config"), home.filePath(QStringLiteral("missing.json"))});
        ASSERT_TRUE(program.waitForFinished(30000)) << "run " << run;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "run " << run;
        EXPECT_EQ(program.exitCode(), 1) << "run " << run;
        EXPECT_TRUE(program.readAllStandardError().contains("miravolt: cannot start: ")) << "run " << run;
    }
}
