#include "platform/url_scheme.h"

#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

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
    return u'"' + quoted + QStringLiteral("\" %u");
}

QString xdgDataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    if (!configured.isEmpty())
        return configured;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

std::optional<QString> registerUrlScheme(const QString &executable, const QString &dataHome)
{
    const QString folder = dataHome + QStringLiteral("/applications");
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create ") + folder;
    QSaveFile file(folder + QStringLiteral("/miravolt.desktop"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return QStringLiteral("cannot write ") + file.fileName() + QStringLiteral(": ") + file.errorString();
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Miravolt\n"
                                         "NoDisplay=true\n"
                                         "Exec=%1\n"
                                         "MimeType=x-scheme-handler/miravolt;\n")
                              .arg(desktopExecLine(executable));
    file.write(entry.toUtf8());
    if (!file.commit())
        return QStringLiteral("cannot write ") + file.fileName() + QStringLiteral(": ") + file.errorString();

    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(xdgMime, {QStringLiteral("default"), QStringLiteral("miravolt.desktop"),
                            QStringLiteral("x-scheme-handler/miravolt")});
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("xdg-mime did not register the scheme: ") +
               QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return std::nullopt;
}

} // namespace platform
