/*
 * Registers a link scheme with the desktop in two steps: it writes a desktop entry, then has
 * xdg-mime make that entry the default handler. The result is an error text, or none on success.
 * The entry is written before xdg-mime runs and stays in place if that second step fails.
 */
#include "platform/url_scheme.h"

#include <QCoroProcess>

#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

// The order of the steps matters. A path /a$b becomes /a\$b in the loop and /a\\$b after the
// doubling, and one backslash in the path ends up as four.
QString desktopExecLine(const QString &executable)
{
    QString quoted;
    for (const QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // A literal percent sign is doubled in an Exec value.
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    // The string escapes of a desktop entry apply before the quoting: each backslash of the
    // quoted argument is written twice.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    // The %u is added after the percent signs are doubled; earlier it would turn into a literal
    // %%u.
    return u'"' + quoted + QStringLiteral("\" %u");
}

QString xdgDataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    // A variable that is set but empty counts as unset.
    if (!configured.isEmpty())
        return configured;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// Both arguments are taken by value, so the coroutine holds its own copies while it is suspended.
QCoro::Task<std::optional<QString>> registerUrlScheme(QString executable, QString dataHome)
{
    const QString folder = dataHome + QStringLiteral("/applications");
    if (!QDir().mkpath(folder))
        co_return QStringLiteral("cannot create ") + folder;
    QSaveFile file(folder + QStringLiteral("/miravolt.desktop"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        co_return QStringLiteral("cannot write ") + file.fileName() + QStringLiteral(": ") + file.errorString();
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Miravolt\n"
                                         "NoDisplay=true\n"
                                         "Exec=%1\n"
                                         "MimeType=x-scheme-handler/miravolt;\n")
                              .arg(desktopExecLine(executable));
    // The result of write needs no check: QSaveFile remembers a write error and commit then fails,
    // leaving an earlier entry as it was.
    file.write(entry.toUtf8());
    if (!file.commit())
        co_return QStringLiteral("cannot write ") + file.fileName() + QStringLiteral(": ") + file.errorString();

    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Without xdg-mime the written entry counts as success.
    if (xdgMime.isEmpty())
        co_return std::nullopt;
    // xdg-mime is a shell script that may take seconds where the desktop's databases are
    // large; the calling thread goes on meanwhile.
    QProcess process;
    const QStringList arguments{QStringLiteral("default"), QStringLiteral("miravolt.desktop"),
                                QStringLiteral("x-scheme-handler/miravolt")};
    const bool started = co_await qCoro(process).start(xdgMime, arguments);
    if (!started)
        co_return QStringLiteral("xdg-mime did not register the scheme: ") + process.errorString();
    const bool finished = co_await qCoro(process).waitForFinished(std::chrono::seconds(10));
    if (!finished) {
        process.kill();
        // Waits up to a second for the killed process to end before `process` is destroyed; this
        // wait does hold the thread.
        process.waitForFinished(1000);
        co_return QStringLiteral("xdg-mime did not register the scheme: it did not finish within 10 seconds");
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return QStringLiteral("xdg-mime did not register the scheme: ") +
            QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    co_return std::nullopt;
}

} // namespace platform
