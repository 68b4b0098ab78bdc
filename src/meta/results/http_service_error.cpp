/*
 * Turns the reply to a failed HTTP request into a failure value, then answers status, HTML and
 * JSON queries from the stored fields. fromResponse chooses the route: plain text starting with
 * "rpc error:" goes to parseGrpcError, a JSON object is searched for known entries, and other
 * bodies are kept only as raw text. Each route ends in the constructor, which supplies an error
 * code when the route found none. The raw body doubles as the message wherever no message of its
 * own was found.
 */
#include "meta/results/http_service_error.h"
#include "wire/json_text.h"

#include "meta/text/text_helpers.h"

#include <QRegularExpression>
#include <QString>

#include <cctype>
#include <vector>

namespace meta {

namespace {

using Json = nlohmann::ordered_json;

// An entry of an error body; entries that are not texts (null included) count as absent.
std::optional<std::string> textEntry(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

void replaceAll(std::string &text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again. The pattern must not be empty: it would match at every position and the
    // loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "NotFound" gives "not_found"; a run of capitals is one word ("NOTFOUND" gives "notfound").
std::string snakeCase(const std::string &word)
{
    std::string out;
    bool previousUpper = false;
    for (char c : word) {
        const bool upper = std::isupper(static_cast<unsigned char>(c));
        // An underscore goes in only where a capital follows a character that is not one, and
        // never at the start. Digits count as not capital, so "Code2A" gives "code2_a".
        if (upper && !out.empty() && !previousUpper)
            out += '_';
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        previousUpper = upper;
    }
    return out;
}

} // namespace

// Only an absent error code is replaced by the status name; a present but empty one is kept as it
// is.
HttpServiceError::HttpServiceError(std::string host, std::string method, std::string endpoint, int httpStatus,
                                   std::optional<std::string> errorCode, std::optional<std::string> message,
                                   std::optional<std::string> mimeType, std::optional<std::string> raw)
    : m_host(std::move(host)), m_method(std::move(method)), m_endpoint(std::move(endpoint)),
      m_httpStatus(httpStatus),
      m_errorCode(errorCode ? std::move(*errorCode)
                            : serviceStatusToErrorCode(serviceStatusFromHttpStatus(httpStatus))),
      m_message(std::move(message)), m_mimeType(std::move(mimeType)), m_raw(std::move(raw))
{
}

HttpServiceError HttpServiceError::fromResponse(std::string host, std::string method, std::string endpoint,
                                                int httpStatus, std::optional<std::string> mimeType, std::string body)
{
    // Copies the arguments instead of moving them, so it may only be called while they are still
    // intact, before any of the std::move calls below.
    auto plain = [&] {
        return HttpServiceError(host, method, endpoint, httpStatus, std::nullopt, std::nullopt, mimeType, body);
    };
    if (mimeType == "text/plain") {
        // The trimmed text serves the prefix check and the gRPC route; plain() still stores the
        // body as received.
        std::string text = trim(body);
        if (text.starts_with("rpc error:"))
            return parseGrpcError(std::move(host), std::move(method), std::move(endpoint), httpStatus, std::move(text));
        return plain();
    }
    // A discarded parse result is not an object either, so unparsable text, arrays and bare
    // scalars all end in plain().
    const Json object = wire::parseJsonTextOrDiscarded(body);
    if (!object.is_object())
        return plain();

    std::optional<std::string> errorCode;
    std::optional<std::string> message;
    // "error" wins over "Message" when both are texts. If "error_description" is absent, the
    // message stays empty and message() falls back to the raw body.
    if (const auto error = textEntry(object, "error")) {
        errorCode = error;
        message = textEntry(object, "error_description");
    } else if (const auto text = textEntry(object, "Message")) {
        errorCode = textEntry(object, "ClassName").value_or("ServiceStatus.unknown");
        // This .NET class name becomes the code that a bare HTTP 400 also yields, so both kinds of
        // rejected input read alike.
        if (errorCode == "System.ComponentModel.DataAnnotations.ValidationException")
            errorCode = "invalid_argument";
        message = text;
    } else {
        // An object with neither entry gets a fixed message, which keeps message() from returning
        // the JSON body; the body itself remains available through raw().
        return HttpServiceError(std::move(host), std::move(method), std::move(endpoint), httpStatus, std::nullopt,
                                "failed to read response", std::move(mimeType), std::move(body));
    }
    return HttpServiceError(std::move(host), std::move(method), std::move(endpoint), httpStatus, std::move(errorCode),
                            std::move(message), std::move(mimeType), std::move(body));
}

HttpServiceError HttpServiceError::parseGrpcError(std::string host, std::string method, std::string endpoint,
                                                  int httpStatus, std::string text)
{
    // Ten is the length of "rpc error:". A shorter text leaves an empty rest, which then fails the
    // pattern below.
    std::string rest = text.size() > 10 ? text.substr(10) : std::string();
    // These are backslash sequences spelled out in the text, not real line breaks. The longer one
    // must go first, or replacing "\\n" alone would leave a stray "\\r" in front of each break.
    replaceAll(rest, "\\r\\n", "\n");
    replaceAll(rest, "\\n", "\n");

    std::vector<std::string> lines;
    // Pushes at least one line even for an empty rest, so lines.front() below is valid.
    for (std::size_t start = 0;;) {
        const std::size_t end = rest.find('\n', start);
        lines.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    // The dot does not match a line break, so only the first line is matched and the later ones
    // are appended to the description afterwards. "code = NotFound desc = no item" followed by a
    // line "id 7" gives the code "not_found" and the message "no item", line break, "id 7".
    static const QRegularExpression pattern(QStringLiteral("code = ([A-Za-z0-9]+) desc = (.*)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromStdString(lines.front()));
    if (!match.hasMatch()) {
        // Not the usual form: keep everything as the message, the code comes from the status.
        std::string message = text;
        // Works on the full text rather than on the rest, so the message keeps its "rpc error:"
        // prefix while the raw text keeps the escaped breaks.
        replaceAll(message, "\\r\\n", "\n");
        replaceAll(message, "\\n", "\n");
        return HttpServiceError(std::move(host), std::move(method), std::move(endpoint), httpStatus, std::nullopt,
                                std::move(message), std::nullopt, std::move(text));
    }
    std::string message = match.captured(2).toStdString();
    for (std::size_t i = 1; i < lines.size(); ++i)
        message += "\n" + lines[i];
    return HttpServiceError(std::move(host), std::move(method), std::move(endpoint), httpStatus,
                            snakeCase(match.captured(1).toStdString()), std::move(message), std::nullopt,
                            std::move(text));
}

bool HttpServiceError::isHtml() const
{
    // A non-empty MIME type decides alone, whatever the body holds. The body is searched only
    // without one, as for failures from parseGrpcError, which stores no MIME type.
    if (m_mimeType && !m_mimeType->empty())
        return m_mimeType->find("html") != std::string::npos;
    return m_raw && m_raw->find("<html>") != std::string::npos;
}

ServiceStatus HttpServiceError::status() const
{
    // The HTTP status takes precedence; the error code matters only for statuses outside the
    // table, such as 409.
    return serviceStatusFromHttpStatus(m_httpStatus, m_errorCode);
}

FailurePtr HttpServiceError::castError() const
{
    // Passes message(), not the stored field, so the copy's ownMessage() holds the raw body when
    // this failure had no message of its own.
    return std::make_shared<HttpServiceError>(m_host, m_method, m_endpoint, m_httpStatus, m_errorCode, message(),
                                              m_mimeType, m_raw);
}

nlohmann::ordered_json HttpServiceError::toJson() const
{
    // Absent texts become null, so every key is present in the output. The ordered JSON type keeps
    // the keys in the order they are assigned here.
    auto orNull = [](const std::optional<std::string> &text) { return text ? Json(*text) : Json(nullptr); };
    Json json = Json::object();
    json["errorCode"] = m_errorCode;
    json["message"] = orNull(message());
    json["httpStatus"] = m_httpStatus;
    json["raw"] = orNull(m_raw);
    json["host"] = m_host;
    json["method"] = m_method;
    json["endpoint"] = m_endpoint;
    json["mimeType"] = orNull(m_mimeType);
    return json;
}

} // namespace meta
