/*
 * Turns a JSON document into a DeploymentConfiguration and holds the one in force for the process.
 * The path leads from locate, which picks the file, through readFile, which loads it, to fromJson,
 * which checks the fields in turn and stops at the first problem with a failure naming the source
 * and the field. Parsing does not put a configuration in force: the caller hands the result to
 * install, and current answers with a default-constructed one until then.
 */
#include "api/session/deployment_configuration.h"

#include "wire/json_limits.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <utility>

namespace api {

namespace {

// The object is created on first use, which keeps it independent of the order in which other
// static objects are initialised. Both current and install go through it.
DeploymentConfiguration &installed()
{
    static DeploymentConfiguration configuration;
    return configuration;
}

// Every failure text begins with the source, for example "miravolt.json: the configuration must be
// a JSON object".
meta::Result<DeploymentConfiguration> invalid(const QString &source, const QString &problem)
{
    return meta::validationFailed((source + QStringLiteral(": ") + problem).toStdString());
}

// A missing field arrives as an undefined value, which is not a string, and so gives none just
// like a malformed address. The caller turns none into a failure that names the field.
std::optional<QUrl> serverAddress(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // Strict mode makes a malformed address invalid instead of letting QUrl repair it. The host
    // and scheme are tested apart because a relative text such as "server/path" is still a valid
    // QUrl.
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;
    return url;
}

// 32 characters, each of them ASCII.
bool isSecurePreferencesKey(const QString &key)
{
    if (key.size() != 32)
        return false;
    // The size above counts UTF-16 units. With each unit at most 0x7f, 32 units are also 32
    // characters and 32 bytes in UTF-8; a single "é" (0xe9) rejects the key.
    for (const QChar c : key) {
        if (c.unicode() > 0x7f)
            return false;
    }
    return true;
}

} // namespace

// Nothing is checked here: the rules on addresses, mail domains and the key are enforced by
// fromJson, so code that calls this constructor directly must keep them itself.
DeploymentConfiguration::DeploymentConfiguration(std::vector<MiravoltServicesEndpointConfiguration> servicesEnvironments,
                                                 QStringList staffMailDomains,
                                                 std::optional<QString> makerOrganisationName,
                                                 std::optional<QString> slowReleaseApplicationName,
                                                 std::optional<QString> clientSecret,
                                                 std::optional<QString> securePreferencesKey)
    : m_environments(std::move(servicesEnvironments)),
      m_staffMailDomains(std::move(staffMailDomains)),
      m_makerOrganisationName(std::move(makerOrganisationName)),
      m_slowReleaseApplicationName(std::move(slowReleaseApplicationName)),
      m_clientSecret(std::move(clientSecret)),
      m_securePreferencesKey(std::move(securePreferencesKey))
{
}

meta::Result<DeploymentConfiguration> DeploymentConfiguration::fromJson(const QByteArray &json, const QString &source)
{
    // The limits are tested before Qt parses the bytes, so a document that breaks them is refused
    // without building a QJsonDocument.
    if (const std::optional<std::string> error = wire::jsonLimitError(std::string_view(json.constData(), json.size())))
        return invalid(source, QStringLiteral("not valid JSON (%1)").arg(QString::fromStdString(*error)));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return invalid(source, QStringLiteral("not valid JSON (%1 at offset %2)")
                                   .arg(parseError.errorString())
                                   .arg(parseError.offset));
    // An array at the top level is valid JSON and passes the parser, so it has to be refused
    // separately.
    if (!document.isObject())
        return invalid(source, QStringLiteral("the configuration must be a JSON object"));
    const QJsonObject root = document.object();

    const QJsonValue environments = root.value(QLatin1String("servicesEnvironments"));
    // An absent field is undefined rather than an array and fails here too, so at least one
    // environment is required.
    if (!environments.isArray() || environments.toArray().isEmpty())
        return invalid(source, QStringLiteral("\"servicesEnvironments\" must be a non-empty array"));
    std::vector<MiravoltServicesEndpointConfiguration> entries;
    const QJsonArray array = environments.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString where = QStringLiteral("servicesEnvironments[%1]").arg(i);
        // An element that is not an object becomes an empty object here, so it needs no test of
        // its own: a number in first place fails as "servicesEnvironments[0].name must be a
        // non-empty text".
        const QJsonObject entry = array.at(i).toObject();
        const QJsonValue name = entry.value(QLatin1String("name"));
        if (!name.isString() || name.toString().isEmpty())
            return invalid(source, where + QStringLiteral(".name must be a non-empty text"));
        const std::optional<QUrl> signIn = serverAddress(entry.value(QLatin1String("signInAddress")));
        if (!signIn)
            return invalid(source, where + QStringLiteral(".signInAddress must be an http or https address"));
        const std::optional<QUrl> services = serverAddress(entry.value(QLatin1String("servicesAddress")));
        if (!services)
            return invalid(source, where + QStringLiteral(".servicesAddress must be an http or https address"));
        entries.emplace_back(name.toString(), *signIn, *services);
    }

    QStringList domains;
    // Only an absent field leaves the list empty. An explicit null is not undefined, fails the
    // array test and is refused, unlike null in the optional texts below. An empty array passes.
    if (const QJsonValue value = root.value(QLatin1String("staffMailDomains")); !value.isUndefined()) {
        if (!value.isArray() || value.toArray().size() > 2)
            return invalid(source, QStringLiteral("\"staffMailDomains\" must be an array of at most two texts"));
        for (const QJsonValue &domain : value.toArray()) {
            if (!domain.isString() || domain.toString().isEmpty())
                return invalid(source, QStringLiteral("\"staffMailDomains\" must be an array of at most two texts"));
            domains.append(domain.toString());
        }
    }

    // Answers whether the field is acceptable, not whether it is there: absent and null both give
    // true and leave `out` unset, and only a value of another type gives false. An empty text
    // counts as present and is stored as such.
    auto optionalText = [&](const char *key, std::optional<QString> &out) -> bool {
        const QJsonValue value = root.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return true;
        if (!value.isString())
            return false;
        out = value.toString();
        return true;
    };
    std::optional<QString> maker;
    std::optional<QString> slowRelease;
    std::optional<QString> clientSecret;
    if (!optionalText("makerOrganisationName", maker))
        return invalid(source, QStringLiteral("\"makerOrganisationName\" must be a text"));
    if (!optionalText("slowReleaseApplicationName", slowRelease))
        return invalid(source, QStringLiteral("\"slowReleaseApplicationName\" must be a text"));
    if (!optionalText("clientSecret", clientSecret))
        return invalid(source, QStringLiteral("\"clientSecret\" must be a text"));
    // This field and the optional ones after it are not constructor parameters; they wait in
    // locals until the whole document has passed and are handed over at the end.
    std::optional<QString> accountPortal;
    if (!optionalText("accountPortalAddress", accountPortal))
        return invalid(source, QStringLiteral("\"accountPortalAddress\" must be a text"));
    std::optional<QString> helpSite;
    if (!optionalText("helpSiteAddress", helpSite))
        return invalid(source, QStringLiteral("\"helpSiteAddress\" must be a text"));
    std::optional<QString> helpDesk;
    if (!optionalText("helpDeskAddress", helpDesk))
        return invalid(source, QStringLiteral("\"helpDeskAddress\" must be a text"));
    std::optional<QString> makerOrganisationId;
    if (!optionalText("makerOrganisationId", makerOrganisationId))
        return invalid(source, QStringLiteral("\"makerOrganisationId\" must be a text"));
    std::optional<QString> supportContact;
    if (!optionalText("supportContact", supportContact))
        return invalid(source, QStringLiteral("\"supportContact\" must be a text"));
    std::optional<QString> placesSearchHost;
    if (!optionalText("placesSearchHost", placesSearchHost))
        return invalid(source, QStringLiteral("\"placesSearchHost\" must be a text"));
    std::optional<QString> positionTrackFile;
    if (!optionalText("positionTrackFile", positionTrackFile))
        return invalid(source, QStringLiteral("\"positionTrackFile\" must be a text"));
    std::optional<QString> businessIntelligenceHost;
    if (!optionalText("businessIntelligenceHost", businessIntelligenceHost))
        return invalid(source, QStringLiteral("\"businessIntelligenceHost\" must be a text"));
    std::optional<QString> reportScriptHost;
    if (!optionalText("reportScriptHost", reportScriptHost))
        return invalid(source, QStringLiteral("\"reportScriptHost\" must be a text"));
    std::optional<QString> reportScriptIntegrity;
    if (!optionalText("reportScriptIntegrity", reportScriptIntegrity))
        return invalid(source, QStringLiteral("\"reportScriptIntegrity\" must be a text"));
    // Absent and null both leave the map empty. One value that is not a text refuses the whole
    // document, while keys are taken as they stand, with no check against known names.
    std::map<QString, QString> baseLayerHosts;
    if (const QJsonValue value = root.value(QLatin1String("baseLayerHosts")); !value.isUndefined() && !value.isNull()) {
        if (!value.isObject())
            return invalid(source, QStringLiteral("\"baseLayerHosts\" must be an object of texts"));
        const QJsonObject hosts = value.toObject();
        for (auto it = hosts.begin(); it != hosts.end(); ++it) {
            if (!it.value().isString())
                return invalid(source, QStringLiteral("\"baseLayerHosts\" must be an object of texts"));
            baseLayerHosts[it.key()] = it.value().toString();
        }
    }
    std::optional<QString> deepLinkHost;
    if (!optionalText("deepLinkHost", deepLinkHost))
        return invalid(source, QStringLiteral("\"deepLinkHost\" must be a text"));
    // The key itself never goes into a failure text.
    const QJsonValue key = root.value(QLatin1String("securePreferencesKey"));
    // Unlike the optional texts, this field is required: an absent or null key is not a string and
    // fails with the same message as one of the wrong length.
    if (!key.isString() || !isSecurePreferencesKey(key.toString()))
        return invalid(source, QStringLiteral("\"securePreferencesKey\" must be a text of 32 ASCII characters"));

    // The configuration is built only after the last check, so a failure never yields a
    // half-filled one. The locals are moved from here on and must not be read again.
    DeploymentConfiguration configuration =
        DeploymentConfiguration(std::move(entries), std::move(domains), std::move(maker), std::move(slowRelease),
                                std::move(clientSecret), key.toString())
            .withDeepLinkHost(std::move(deepLinkHost));
    configuration.setAccountPortalAddress(std::move(accountPortal));
    configuration.setHelpSiteAddress(std::move(helpSite));
    configuration.setHelpDeskAddress(std::move(helpDesk));
    configuration.setMakerOrganisationId(std::move(makerOrganisationId));
    configuration.setBaseLayerHosts(std::move(baseLayerHosts));
    configuration.setSupportContact(std::move(supportContact));
    configuration.setPlacesSearchHost(std::move(placesSearchHost));
    configuration.setPositionTrackFile(std::move(positionTrackFile));
    configuration.setBusinessIntelligenceHost(std::move(businessIntelligenceHost));
    configuration.setReportScriptHost(std::move(reportScriptHost));
    configuration.setReportScriptIntegrity(std::move(reportScriptIntegrity));
    return meta::Result<DeploymentConfiguration>::success(std::move(configuration));
}

// The path also serves as the source, so failures from fromJson name the file. An empty file opens
// without error and is refused there as invalid JSON.
meta::Result<DeploymentConfiguration> DeploymentConfiguration::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return invalid(path, QStringLiteral("cannot read the configuration file (%1)").arg(file.errorString()));
    return fromJson(file.readAll(), path);
}

QString DeploymentConfiguration::locate(const QStringList &arguments, const QString &executableDir)
{
    // Starts at 1 because the first argument is the program itself. The first match wins: with
    // "--config a.json --config=b.json" the answer is a.json.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A "--config" in last place has no value after it, matches neither form and leaves the
        // default path in force.
        if (argument == QLatin1String("--config") && i + 1 < arguments.size())
            return arguments.at(i + 1);
        // sizeof counts the literal's closing zero, hence the minus one: 10 - 1 = 9 characters are
        // cut, and "--config=a.json" gives "a.json".
        if (argument.startsWith(QLatin1String("--config=")))
            return argument.mid(int(sizeof("--config=") - 1));
    }
    // Whether the file exists is not tested here; a missing one shows up as a failure of readFile.
    return QDir(executableDir).filePath(QStringLiteral("miravolt.json"));
}

const DeploymentConfiguration &DeploymentConfiguration::current()
{
    return installed();
}

// Assigns into the one shared object, so a reference obtained earlier from current stays valid but
// shows the new values. Copy what must outlast a later install.
void DeploymentConfiguration::install(DeploymentConfiguration configuration)
{
    installed() = std::move(configuration);
}

} // namespace api
