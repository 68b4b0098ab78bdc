/*
 * Converts a session model and its parts to JSON and back. Writers build one object per class and
 * nest each other's output; readers mirror them, throw FieldError at the first fault and add the
 * enclosing key as the error travels outwards. The public read functions go through readResult,
 * which turns exceptions into failed results, so a document is read whole or not at all. A key
 * added to a writer needs its counterpart in the matching reader, since readers ignore keys they
 * do not ask for.
 */
#include "api/session/session_document.h"

#include "api/http/json_fields.h"
#include "meta/log/console.h"
#include "meta/json/message_json.h"
#include "wire/forms/numbered_json.h"

#include <QUrl>

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace api {

namespace {

using json::FieldError;
using json::Json;

// Serves both directions, so the names are part of the stored format: renaming one makes documents
// that hold the old name fail to read. A status without an entry here would be written with no
// "status" key, which the reader requires.
constexpr std::array<std::pair<AuthenticationFlowStatus, const char *>, 6> kStatusNames{{
    {AuthenticationFlowStatus::authentication_expected, "authentication_expected"},
    {AuthenticationFlowStatus::password_required, "password_required"},
    {AuthenticationFlowStatus::refresh_required, "refresh_required"},
    {AuthenticationFlowStatus::creating_services_session, "creating_services_session"},
    {AuthenticationFlowStatus::application_selection_required, "application_selection_required"},
    {AuthenticationFlowStatus::creating_application_session, "creating_application_session"},
}};

// Starts the text with the quoted key, as in "status": not a flow status name. optionalObject
// relies on that leading quote to tell a nested key from a plain message. Being noreturn, it can
// end a function that has to return a value.
[[noreturn]] void fail(const char *key, const std::string &problem)
{
    throw FieldError(std::string("\"") + key + "\": " + problem);
}

// An empty text is written as "", distinct from null, so present-but-empty survives a round trip.
Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    if (std::optional<std::string> text = json::optionalText(object, key))
        return QString::fromStdString(*text);
    return std::nullopt;
}

// Calls `write` only when there is a value, so the writers never handle absence themselves. The
// overload below does the same for messages held by shared pointer, where null means absent.
template <typename T, typename Write>
Json objectOrNull(const std::optional<T> &value, Write &&write)
{
    return value ? write(*value) : Json(nullptr);
}

template <typename T, typename Write>
Json objectOrNull(const std::shared_ptr<const T> &value, Write &&write)
{
    return value ? write(*value) : Json(nullptr);
}

// The object under `key` read by `read`, or none when the key is absent or null. A failure
// inside it is prefixed with the key, so it names the whole path.
template <typename Read>
auto optionalObject(const Json &object, const char *key, Read &&read) -> std::optional<decltype(read(object))>
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    // A value of another type is refused, not taken for an absent one; otherwise a damaged session
    // would silently read as no session.
    if (!it->is_object())
        fail(key, "expected an object or null");
    try {
        return read(*it);
    } catch (const FieldError &e) {
        // A failure of a nested key continues the path; any other names the object itself.
        const std::string what = e.what();
        // With key "apiSession", an inner text starting "sessionExpired": gives
        // "apiSession"."sessionExpired": and so on, while an unquoted inner text such as expected
        // an object gives "apiSession": expected an object. Each level of nesting adds its own key
        // in front.
        throw FieldError(std::string("\"") + key + "\"" + (what.starts_with('"') ? "." : ": ") + what);
    }
}

// Absent and null fail alike here. The value is moved out of the local optional, which ends with
// this call.
template <typename Read>
auto requiredObject(const Json &object, const char *key, Read &&read) -> decltype(read(object))
{
    auto value = optionalObject(object, key, std::forward<Read>(read));
    if (!value)
        fail(key, "expected an object");
    return std::move(*value);
}

// Needed because a key lookup on a JSON value that is not an object finds nothing: without this
// check, an array given as connection options would read as options without a chain.
const Json &requireDocument(const Json &json)
{
    if (!json.is_object())
        throw FieldError("expected an object");
    return json;
}

// Strict mode refuses malformed text where Qt's tolerant mode would try to repair it. An empty
// address fails too, as an empty QUrl is not valid. The failure names the key but does not quote
// the address.
QUrl requireAddress(const Json &object, const char *key)
{
    const QUrl url(QString::fromStdString(json::requireText(object, key)), QUrl::StrictMode);
    if (!url.isValid())
        fail(key, "expected an address");
    return url;
}

// ---------------------------------------------------------------------------------------
// Wire messages

// The reader's error without the value it quotes after ", got ": the summary holds the
// session id.
std::string withoutValue(std::string error)
{
    // Cuts at the first match, so nothing of the value survives even if it contains the same
    // marker: "expected a number, got 17" becomes "expected a number". A text without the marker
    // is kept whole.
    if (const std::size_t at = error.find(", got "); at != std::string::npos)
        error.erase(at);
    return error;
}

// Reads into a fresh message, so one that fails halfway is dropped with the exception. The result
// is never null; absence of the whole object is decided earlier, by optionalObject.
template <typename Message>
std::shared_ptr<const Message> readMessage(const Json &map)
{
    auto message = std::make_shared<Message>();
    if (const wire::ReadOutcome outcome = wire::mergeFromNumberedJsonValue(map, *message); !outcome)
        throw FieldError(withoutValue(outcome.error()));
    return message;
}

// ---------------------------------------------------------------------------------------
// Readers; each throws FieldError naming the key at fault.

ConnectionOptions readConnectionOptions(const Json &object)
{
    constexpr const char *key = "utf8PemEncodedServerCertificateChain";
    auto it = object.find(key);
    // Absent and null both mean no chain.
    if (it == object.end() || it->is_null())
        return ConnectionOptions();
    if (!it->is_array())
        fail(key, "expected an array of byte values or null");
    QByteArray chain;
    chain.reserve(qsizetype(it->size()));
    for (const Json &element : *it) {
        if (!element.is_number_integer())
            fail(key, "expected integers");
        // Read into a wide type so that the range can be checked before narrowing: 300 is refused
        // here, whereas a direct cast to a byte would turn it into 44. An unsigned number too
        // large for the type turns negative and is refused as well.
        const long long byte = element.get<long long>();
        if (byte < 0 || byte > 255)
            fail(key, "expected byte values from 0 to 255");
        // Values above 127 may become negative where char is signed; connectionOptionsToJson
        // undoes this on writing.
        chain.append(char(byte));
    }
    return ConnectionOptions(std::move(chain));
}

// Both addresses and the device id are required, the three ids that follow are optional. The text
// form that infos are compared by is not stored: the constructor derives it again. Reading the
// required keys into locals first also fixes the order in which their faults are reported.
SessionInfo readSessionInfo(const Json &object)
{
    QUrl servicesAddress = requireAddress(object, "servicesAddress");
    QUrl signInAddress = requireAddress(object, "signInAddress");
    QString deviceID = QString::fromStdString(json::requireText(object, "deviceID"));
    return SessionInfo(std::move(servicesAddress), std::move(signInAddress), std::move(deviceID),
                       optionalText(object, "username"), optionalText(object, "databaseID"),
                       optionalText(object, "applicationID"));
}

SessionParameters readSessionParameters(const Json &object)
{
    // A stored "password" is not taken over.
    return SessionParameters(requiredObject(object, "sessionInfo", readSessionInfo));
}

// SessionInfo has no default constructor, so the fields can only be created with the identity
// already read; the other keys are filled in afterwards. Tokens and codes may each be missing
// without making the session unreadable.
MiravoltServicesSession readServicesSession(const Json &object)
{
    MiravoltServicesSession::Fields fields{.sessionInfo = requiredObject(object, "sessionInfo", readSessionInfo)};
    fields.connectionOptions = optionalObject(object, "connectionOptions", readConnectionOptions);
    fields.accessToken = optionalText(object, "accessToken");
    fields.refreshToken = optionalText(object, "refreshToken");
    fields.authCode = optionalText(object, "authCode");
    fields.authRedirectUri = optionalText(object, "authRedirectUri");
    // optionalObject adds the key path to a FieldError only. An exception of another type passes
    // through it and ends as the general text of readResult.
    fields.profile = optionalObject(object, "profile", ProfileInfo::fromJson);
    return MiravoltServicesSession(std::move(fields));
}

MiravoltApiSession readApiSession(const Json &object)
{
    MiravoltApiSession::Fields fields{.sessionInfo = requiredObject(object, "sessionInfo", readSessionInfo)};
    fields.connectionOptions = optionalObject(object, "connectionOptions", readConnectionOptions);
    fields.accessToken = optionalText(object, "accessToken");
    fields.application = optionalObject(object, "application", RegisteredApplication::fromJson);
    fields.database = optionalObject(object, "database", RegisteredDatabase::fromJson);
    fields.authCode = optionalText(object, "authCode");
    fields.authRedirectUri = optionalText(object, "authRedirectUri");
    // This flag and "http2Enabled" have no fallback: without either the API session is refused,
    // and with it the model that contains it.
    fields.sessionExpired = json::requireBool(object, "sessionExpired");
    // The optional says whether the key held an object, the pointer inside it holds the message.
    // When the key is absent or null the field keeps its initial value.
    if (auto summary = optionalObject(object, "summary", readMessage<miravolt_api::SessionSummary>))
        fields.summary = std::move(*summary);
    if (auto features = optionalObject(object, "availableFeatures", readMessage<miravolt_api::AvailableFeatures>))
        fields.availableFeatures = std::move(*features);
    fields.http2Enabled = json::requireBool(object, "http2Enabled");
    return MiravoltApiSession(std::move(fields));
}

// Compares names exactly, case included. An unknown name is a failure, not a fallback status, and
// the message does not repeat the name.
AuthenticationFlowState readAuthenticationFlowState(const Json &object)
{
    const std::string name = json::requireText(object, "status");
    for (const auto &[status, statusName] : kStatusNames) {
        if (name == statusName)
            return AuthenticationFlowState(status);
    }
    fail("status", "not a flow status name");
}

// A fault in any nested part fails the whole model, so a broken API session is not dropped while
// the rest is kept.
SessionModel readSessionModel(const Json &object)
{
    SessionModel::Fields fields{.sessionParameters = requiredObject(object, "sessionParameters", readSessionParameters)};
    fields.servicesSession = optionalObject(object, "servicesSession", readServicesSession);
    fields.apiSession = optionalObject(object, "apiSession", readApiSession);
    // Reading a missing flag as true is the cautious choice: outside offline mode
    // SessionModel::status() then answers logged_in at most, not connected.
    fields.switchEnvironmentRequested = json::optionalBool(object, "switchEnvironmentRequested").value_or(true);
    fields.authenticationState = optionalObject(object, "authenticationState", readAuthenticationFlowState);
    fields.enableFeaturesInDevelopment = json::optionalBool(object, "enableFeaturesInDevelopment").value_or(false);
    return SessionModel(std::move(fields));
}

// `read` applied to the document as a result; `what` names the class in the failure.
template <typename T, typename Read>
meta::Result<T> readResult(const Json &json, const char *what, Read &&read)
{
    // The boundary between throwing readers and callers that expect a result. FieldError is
    // handled first so that its key path reaches the caller, as in SessionModel:
    // "sessionParameters": expected an object.
    try {
        return meta::Result<T>::success(read(requireDocument(json)));
    } catch (const FieldError &e) {
        return meta::validationFailed(std::string(what) + ": " + e.what());
    } catch (const std::exception &) {
        // Only the readers' own texts are passed on; others might quote the document.
        return meta::validationFailed(std::string(what) + ": the document cannot be read");
    }
}

} // namespace

nlohmann::ordered_json connectionOptionsToJson(const ConnectionOptions &options)
{
    Json out = Json::object();
    Json chain = nullptr;
    if (const std::optional<QByteArray> &bytes = options.utf8PemEncodedServerCertificateChain()) {
        chain = Json::array();
        // Goes through unsigned char so that the byte 0xC3 is written as 195; as a signed char it
        // would be -61, which readConnectionOptions refuses.
        for (const char byte : *bytes)
            chain.push_back(int(static_cast<unsigned char>(byte)));
    }
    out["utf8PemEncodedServerCertificateChain"] = std::move(chain);
    return out;
}

// The addresses are written fully encoded, in plain ASCII, which suits the strict parsing in
// requireAddress. Texts are stored in their original case, unlike the lower-cased text form.
nlohmann::ordered_json sessionInfoToJson(const SessionInfo &info)
{
    Json out = Json::object();
    out["servicesAddress"] = info.servicesAddress().toString(QUrl::FullyEncoded).toStdString();
    out["signInAddress"] = info.signInAddress().toString(QUrl::FullyEncoded).toStdString();
    out["deviceID"] = info.deviceID().toStdString();
    out["username"] = textOrNull(info.username());
    out["databaseID"] = textOrNull(info.databaseID());
    out["applicationID"] = textOrNull(info.applicationID());
    return out;
}

nlohmann::ordered_json sessionParametersToJson(const SessionParameters &parameters)
{
    Json out = Json::object();
    out["sessionInfo"] = sessionInfoToJson(parameters.sessionInfo());
    return out;
}

// The identity is written here although the parameters and the API session carry one too. The
// copies are stored and read independently; SessionModel::isValid() is what compares those of the
// two sessions.
nlohmann::ordered_json servicesSessionToJson(const MiravoltServicesSession &session)
{
    Json out = Json::object();
    out["sessionInfo"] = sessionInfoToJson(session.sessionInfo());
    out["connectionOptions"] = objectOrNull(session.connectionOptions(), connectionOptionsToJson);
    out["accessToken"] = textOrNull(session.accessToken());
    out["refreshToken"] = textOrNull(session.refreshToken());
    out["authCode"] = textOrNull(session.authCode());
    out["authRedirectUri"] = textOrNull(session.authRedirectUri());
    out["profile"] = objectOrNull(session.profile(), [](const ProfileInfo &p) { return p.toJson(); });
    return out;
}

// Both flags are always written, as readApiSession requires them. Unlike the services session,
// this one has no refresh token or profile to store.
nlohmann::ordered_json apiSessionToJson(const MiravoltApiSession &session)
{
    Json out = Json::object();
    out["sessionInfo"] = sessionInfoToJson(session.sessionInfo());
    out["connectionOptions"] = objectOrNull(session.connectionOptions(), connectionOptionsToJson);
    out["accessToken"] = textOrNull(session.accessToken());
    out["application"] =
        objectOrNull(session.application(), [](const RegisteredApplication &a) { return a.toJson(); });
    out["database"] = objectOrNull(session.database(), [](const RegisteredDatabase &d) { return d.toJson(); });
    out["authCode"] = textOrNull(session.authCode());
    out["authRedirectUri"] = textOrNull(session.authRedirectUri());
    out["sessionExpired"] = session.sessionExpired();
    // Written in the form that readMessage merges back; changing one side alone would make stored
    // summaries and features unreadable.
    out["summary"] = objectOrNull(session.summary(), meta::messageToJson);
    out["availableFeatures"] = objectOrNull(session.availableFeatures(), meta::messageToJson);
    out["http2Enabled"] = session.http2Enabled();
    return out;
}

// Looks the name up by status, the reverse of readAuthenticationFlowState. Each status occurs once
// in the table, so the loop sets the key at most once.
nlohmann::ordered_json authenticationFlowStateToJson(const AuthenticationFlowState &state)
{
    Json out = Json::object();
    for (const auto &[status, name] : kStatusNames) {
        if (status == state.status())
            out["status"] = name;
    }
    return out;
}

nlohmann::ordered_json sessionModelToJson(const SessionModel &model)
{
    Json out = Json::object();
    out["sessionParameters"] = sessionParametersToJson(model.sessionParameters());
    out["servicesSession"] = objectOrNull(model.servicesSession(), servicesSessionToJson);
    out["apiSession"] = objectOrNull(model.apiSession(), apiSessionToJson);
    // This getter answers false while offline mode is active, so a model saved offline reads back
    // with the flag false even if a switch had been requested.
    out["switchEnvironmentRequested"] = model.switchEnvironmentRequested();
    out["authenticationState"] = objectOrNull(model.authenticationState(), authenticationFlowStateToJson);
    out["enableFeaturesInDevelopment"] = model.enableFeaturesInDevelopment();
    return out;
}

// Like the functions below, it only pairs a reader with the class name that starts its failure
// texts. The result type is given explicitly because it cannot be deduced from the arguments.
meta::Result<SessionModel> sessionModelFromJson(const nlohmann::ordered_json &json)
{
    return readResult<SessionModel>(json, "SessionModel", readSessionModel);
}

meta::Result<SessionParameters> sessionParametersFromJson(const nlohmann::ordered_json &json)
{
    return readResult<SessionParameters>(json, "SessionParameters", readSessionParameters);
}

meta::Result<SessionInfo> sessionInfoFromJson(const nlohmann::ordered_json &json)
{
    return readResult<SessionInfo>(json, "SessionInfo", readSessionInfo);
}

meta::Result<MiravoltServicesSession> servicesSessionFromJson(const nlohmann::ordered_json &json)
{
    return readResult<MiravoltServicesSession>(json, "MiravoltServicesSession", readServicesSession);
}

meta::Result<MiravoltApiSession> apiSessionFromJson(const nlohmann::ordered_json &json)
{
    return readResult<MiravoltApiSession>(json, "MiravoltApiSession", readApiSession);
}

meta::Result<AuthenticationFlowState> authenticationFlowStateFromJson(const nlohmann::ordered_json &json)
{
    return readResult<AuthenticationFlowState>(json, "AuthenticationFlowState", readAuthenticationFlowState);
}

// The only key is optional, so {} succeeds and gives options without a chain, while a document
// that is not an object fails.
meta::Result<ConnectionOptions> connectionOptionsFromJson(const nlohmann::ordered_json &json)
{
    return readResult<ConnectionOptions>(json, "ConnectionOptions", readConnectionOptions);
}

// Uses the equality of SessionInfo, so infos that differ only in case or in the services address
// print nothing. One absent and one present info do differ.
void printSessionInfoDiff(const std::optional<SessionInfo> &left, const std::optional<SessionInfo> &right)
{
    if (left == right)
        return;
    auto text = [](const std::optional<SessionInfo> &info) {
        return info ? info->toString().toStdString() : std::string("null");
    };
    meta::consolePrint("sessionInfo bug: l: " + text(left));
    meta::consolePrint("sessionInfo bug: r: " + text(right));
}

} // namespace api
