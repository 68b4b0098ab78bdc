#pragma once

#include <QString>

namespace api {

// What the screens switch on. A model reads the first three; `unknown` is what a screen
// holds before it first reads one.
enum class SessionStatus { no_session, logged_in, connected, unknown };

// "SessionStatus." followed by the name.
QString toString(SessionStatus status);

} // namespace api
