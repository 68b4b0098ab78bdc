#pragma once

// Makes the desktop open links of the client's scheme with this executable: a desktop entry
// under the user's data folder that names the scheme, made the scheme's default handler.

#include <QCoroTask>

#include <QString>

#include <optional>

namespace platform {

// The Exec value for `executable`: the path quoted as the Desktop Entry Specification asks
// (the characters ", `, $ and \ escaped), then the link as an argument of its own.
QString desktopExecLine(const QString &executable);

// Writes "miravolt.desktop" under `dataHome`/applications and, when xdg-mime is installed,
// makes it the default handler of x-scheme-handler/miravolt, waiting for xdg-mime (at most
// 10 seconds) without holding the thread. Answers what failed, or none.
QCoro::Task<std::optional<QString>> registerUrlScheme(QString executable, QString dataHome);

// $XDG_DATA_HOME, else ~/.local/share.
QString xdgDataHome();

} // namespace platform
