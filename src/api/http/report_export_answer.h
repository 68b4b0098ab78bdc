#pragma once

// The answers of the business-intelligence service's report export: the text of one field
// ("id" of the started export, "status" of a status check) of a JSON object within the limits
// of JSON documents; none for any other body.

#include <QByteArray>
#include <QString>

#include <optional>

namespace api {

std::optional<QString> reportExportAnswerText(const QByteArray &body, const char *field);

} // namespace api
