/*
 * Picks one text field out of a JSON answer, giving none instead of an error when it cannot.
 */
#include "api/http/report_export_answer.h"

#include "wire/json_limits.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <string_view>

namespace api {

std::optional<QString> reportExportAnswerText(const QByteArray &body, const char *field)
{
    // Runs on the raw bytes, before the parser sees them.
    if (wire::jsonLimitError(std::string_view(body.constData(), std::size_t(body.size()))))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue value = document.object().value(QLatin1String(field));
    // A missing key gives an undefined value and ends here too; an empty text is still a result.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace api
