#pragma once

// The pieces both ways of sending e-mail share: HTML bodies as plain text, the recipient
// check, the mailto link and its launch.

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace platform {
class UrlLauncher;
}

namespace api {

// Block tags become line breaks, list items bullets; then the text content with character
// references decoded, at most one empty line in a row, lines without trailing blanks.
QString parseHtmlString(const QString &html);

// True when at least one of the ";"-separated parts is an address.
bool validateEmail(const QString &recipients);

// "mailto:" + recipient + "?subject=" + subject + "&body=" + the body as text, each encoded as
// a URI component.
QString mailtoLink(const QString &htmlBody, const QString &subject, const QString &recipient);

// Hands the link to the mail program; when the system cannot open it, posts the error
// information "Could not launch URL".
QCoro::Task<void> openDefaultEmailApp(QString htmlBody, QString subject, QString recipient);
QCoro::Task<void> openDefaultEmailApp(platform::UrlLauncher &launcher, QString htmlBody, QString subject,
                                      QString recipient);
// The same with a body that is already plain text: it goes to the mail program as it stands.
QCoro::Task<void> openDefaultEmailAppWithText(QString textBody, QString subject, QString recipient);

} // namespace api
