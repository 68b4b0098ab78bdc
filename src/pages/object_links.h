#pragma once

// The deep link of an object on the clipboard, with a short confirmation over the window.

#include "miravolt_software/api_v4/value.pb.h"

#include <QString>

#include <string>

class QLabel;
class QWidget;

namespace pages {

// The link host of the deployment configuration ("" when it names none).
std::string deepLinkHost();
std::string objectLinkText(const miravolt_api::ObjectKey &key);

// How long a copy confirmation stays.
inline constexpr int confirmationMilliseconds = 1000;

// Puts `text` on the clipboard, then shows `confirmation` for a second.
void copyText(QWidget *context, const QString &text, const QString &confirmation);
// The key's deep link, confirmed with "Copied Link!".
void copyObjectLink(QWidget *context, const miravolt_api::ObjectKey &key);

// The confirmation shown now over the window of `context`, if any (tests).
QLabel *visibleConfirmation(QWidget *context);

} // namespace pages
