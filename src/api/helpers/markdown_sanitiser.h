#pragma once

// Texts from the server or from users, made safe and useful as Markdown: carriage returns
// become line breaks, link reference definitions are neutralised, mentions such as "Asset 42"
// become deep links, and bare https addresses become links (labelled with the object when the
// address is itself a deep link).

#include <QString>

namespace api {

// With the deep-link host of the deployment configuration in force.
QString sanitiseMarkdownContent(const QString &text);
QString sanitiseMarkdownContent(const QString &text, const QString &deepLinkHost);

} // namespace api
