#pragma once

// How the record services call a server-extension hook: by default the shared hook call,
// which posts the body as JSON and answers the reply text ("" when the request could not
// be made). Tests install a caller of their own.

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace record {

using HookCaller = std::function<QCoro::Task<QString>(QString address, QJsonObject body)>;

// Installs `caller` (none: the shared hook call) and returns the one it replaces.
HookCaller installHookCaller(HookCaller caller);
QCoro::Task<QString> callHook(QString address, QJsonObject body);

} // namespace record
