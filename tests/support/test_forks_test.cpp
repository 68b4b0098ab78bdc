// The test launcher and the fork servers of the test programs (test_forks.h), over a small
// program of the same kind (fork_probe_main.cpp): what a forked test is given, how its end
// reaches ctest, and the ways back to running the program itself.

#include "test_forks_tests_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <map>
#include <memory>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// What a probe's `report` printed, by key (the arguments in order under "argument").
struct Report {
    // A multimap, because `argument` comes once per argument; entries with equal keys keep the
    // order they were added in.
    std::multimap<QString, QString> values;
    QString value(const QString &key) const
    {
        const auto found = values.find(key);
        return found == values.end() ? QString() : found->second;
    }
    QStringList all(const QString &key) const
    {
        QStringList out;
        for (auto [at, end] = values.equal_range(key); at != end; ++at)
            out << at->second;
        return out;
    }
};

// Splits each line at its first `=`: `value=a=b` gives `a=b`, and `argument=` gives an empty
// string that still counts as an argument. Lines without a key, such as the empty one after the
// last newline, are left out.
Report parse(const QByteArray &output)
{
    Report report;
    for (const QByteArray &line : output.split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            report.values.emplace(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    return report;
}

// Each test has its own socket folder and so its own servers; one left running by another test
// cannot answer.
class TestForks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sockets.isValid() && work.isValid()); }

    // A launcher of the probe with the sockets of this test's own folder.
    std::unique_ptr<QProcess> launcher(const QStringList &arguments, const QStringList &variables = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A setting inherited from the surrounding run must not decide the outcome. `variables` is
        // applied last, so a test can set this one again or replace the folder.
        environment.remove(QStringLiteral("MIRAVOLT_TEST_FORKS"));
        environment.insert(QStringLiteral("MIRAVOLT_TEST_FORK_FOLDER"), sockets.path());
        for (const QString &variable : variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(work.path());
        process->start(QStringLiteral(MIRAVOLT_TEST_LAUNCHER), QStringList{QStringLiteral(MIRAVOLT_FORK_PROBE)} + arguments);
        return process;
    }

    // How a launcher ended. After a CrashExit on Unix, `code` is the number of the signal.
    struct Ended {
        QProcess::ExitStatus status;
        int code;
        QByteArray output;
        QByteArray errors;
        qint64 launcherPid;
    };

    Ended run(const QStringList &arguments, const QStringList &variables = {})
    {
        auto process = launcher(arguments, variables);
        // Read before the wait, as QProcess reports 0 once the process has ended.
        const qint64 pid = process->processId();
        EXPECT_TRUE(process->waitForFinished(30000)) << process->errorString().toStdString();
        return {process->exitStatus(), process->exitCode(), process->readAllStandardOutput(),
                process->readAllStandardError(), pid};
    }

    QTemporaryDir sockets;
    QTemporaryDir work;
};

TEST_F(TestForks, AForkedTestHasTheLaunchersArgumentsEnvironmentFolderStreamsAndExitCode)
{
    // A space, an empty argument and a non-ASCII letter show that the request's NUL-ended strings
    // keep the arguments whole and apart.
    const Ended first = run({QStringLiteral("report"), QStringLiteral("two words"), QString(), QStringLiteral("é")},
                            {QStringLiteral("FORK_PROBE_VALUE=from the launcher"), QStringLiteral("FORK_PROBE_EXIT=7")});
    ASSERT_EQ(first.status, QProcess::NormalExit) << first.errors.toStdString();
    EXPECT_EQ(first.code, 7);
    const Report report = parse(first.output);
    EXPECT_EQ(report.value(QStringLiteral("folder")), work.path());
    EXPECT_EQ(report.value(QStringLiteral("value")), QStringLiteral("from the launcher"));
    EXPECT_EQ(report.all(QStringLiteral("argument")),
              (QStringList{QStringLiteral("two words"), QString(), QStringLiteral("é")}));
    EXPECT_EQ(first.errors, "on the error stream\n");
    // A child of the server, not the launcher's own process.
    EXPECT_NE(report.value(QStringLiteral("pid")).toLongLong(), first.launcherPid);
    EXPECT_NE(report.value(QStringLiteral("parent")).toLongLong(), first.launcherPid);

    // The next test is forked by the same server, with its own environment: nothing of the
    // first test's is left.
    const Ended second = run({QStringLiteral("report")});
    ASSERT_EQ(second.status, QProcess::NormalExit);
    EXPECT_EQ(second.code, 0);
    const Report next = parse(second.output);
    EXPECT_EQ(next.value(QStringLiteral("parent")), report.value(QStringLiteral("parent")));
    EXPECT_EQ(next.value(QStringLiteral("value")), QStringLiteral("(unset)"));
    EXPECT_TRUE(next.all(QStringLiteral("argument")).isEmpty());
}

TEST_F(TestForks, LaunchersThatFindNoServerStartOneBetweenThem)
{
    // All six are started before the first is waited for, so they can compete for the lock in
    // `startServer`. The first to hold it starts the server; the others find it when they connect,
    // and their children name the same parent.
    std::vector<std::unique_ptr<QProcess>> launchers;
    for (int i = 0; i < 6; ++i)
        launchers.push_back(launcher({QStringLiteral("report")}));
    QStringList parents;
    for (auto &process : launchers) {
        ASSERT_TRUE(process->waitForFinished(30000));
        ASSERT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        parents << parse(process->readAllStandardOutput()).value(QStringLiteral("parent"));
    }
    parents.removeDuplicates();
    EXPECT_EQ(parents.size(), 1) << parents.join(u' ').toStdString();
}

// The signal passes through three processes: the server collects the child's end and replies
// `Signalled` with 6, the launcher raises 6 on itself with the default action, and QProcess sees a
// crash.
TEST_F(TestForks, ATestEndedByASignalEndsItsLauncherByTheSameSignal)
{
    const Ended ended = run({QStringLiteral("abort")});
    EXPECT_EQ(ended.status, QProcess::CrashExit);
    EXPECT_EQ(ended.code, SIGABRT);
}

TEST_F(TestForks, AStoppedLauncherTakesItsTestWithIt)
{
    auto process = launcher({QStringLiteral("hold")});
    ASSERT_TRUE(process->waitForReadyRead(30000));
    const int child = parse(process->readAllStandardOutput()).value(QStringLiteral("pid")).toInt();
    ASSERT_GT(child, 0);
    // Opened while the test is held, the pidfd keeps naming this process even if its number is
    // used again. It also allows waiting for a process that is not a child of this one.
    const int pidfd = int(::syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(pidfd, 0);
    // As ctest stops a test past its time.
    process->kill();
    ASSERT_TRUE(process->waitForFinished(30000));
    // Readable once the process has ended. The kill comes from the server, which sees the
    // launcher's connection close; a result of 0 means that the 30 seconds ran out.
    pollfd ended{pidfd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 30000), 1) << "the held test still runs";
    ::close(pidfd);
}

TEST_F(TestForks, WithoutAServerTheProgramRunsItself)
{
    // Turned off, and a program that is no fork server (it ends without saying it is ready).
    const Ended off = run({QStringLiteral("report")}, {QStringLiteral("MIRAVOLT_TEST_FORKS=off")});
    ASSERT_EQ(off.code, 0) << off.errors.toStdString();
    // `execv` keeps the process id, so a report with the launcher's id was made in the launcher's
    // own process.
    EXPECT_EQ(parse(off.output).value(QStringLiteral("pid")).toLongLong(), off.launcherPid);

    // A folder for the sockets that others may write to is not used.
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    // `socketFolder` refuses a folder with any permission bit for group or others. The launcher
    // then goes on without opening the lock file or starting a server, so the folder is still
    // empty afterwards.
    ASSERT_TRUE(QFile::setPermissions(shared.path(), QFile::permissions(shared.path()) | QFile::WriteGroup
                                                         | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    const Ended open = run({QStringLiteral("report")}, {QStringLiteral("MIRAVOLT_TEST_FORK_FOLDER=") + shared.path()});
    ASSERT_EQ(open.code, 0) << open.errors.toStdString();
    EXPECT_EQ(parse(open.output).value(QStringLiteral("pid")).toLongLong(), open.launcherPid);
    EXPECT_TRUE(QDir(shared.path()).isEmpty());

    // `echo` first runs as a would-be server, without arguments and with its output on /dev/null,
    // and exits without writing the ready byte. The launcher reads an end of file, collects it and
    // then becomes `echo` itself, so the text appears once.
    QProcess echo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MIRAVOLT_TEST_FORK_FOLDER"), sockets.path());
    echo.setProcessEnvironment(environment);
    echo.start(QStringLiteral(MIRAVOLT_TEST_LAUNCHER), {QStringLiteral("/bin/echo"), QStringLiteral("ran itself")});
    ASSERT_TRUE(echo.waitForFinished(30000));
    EXPECT_EQ(echo.exitCode(), 0);
    EXPECT_EQ(echo.readAllStandardOutput(), "ran itself\n");
}

} // namespace
