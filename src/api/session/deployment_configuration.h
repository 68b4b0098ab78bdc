#pragma once

#include "api/session/miravolt_services_endpoint_configuration.h"
#include "meta/results/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

#include <optional>
#include <vector>

namespace api {

// The values a deployment configures, read once at start-up from a JSON file:
//
//   {
//     "servicesEnvironments": [ { "name": …, "signInAddress": …, "servicesAddress": … }, … ],
//     "staffMailDomains": [ "…", "…" ],
//     "makerOrganisationName": "…",
//     "slowReleaseApplicationName": "…",
//     "clientSecret": "…",
//     "securePreferencesKey": "…",
//     "accountPortalAddress": "…",
//     "helpSiteAddress": "…",
//     "helpDeskAddress": "https://…",   (the help desk's origin; its single sign-on is below it)
//     "makerOrganisationId": "…",        (the maker's own organisation, a GUID text)
//     "baseLayerHosts": { "Google": "https://{s}.…", "Esri": "https://…", "Open Street Maps": "https://…" },
//     "supportContact": "…",
//     "placesSearchHost": "https://…",
//     "positionTrackFile": "…",
//     "businessIntelligenceHost": "https://…",  (the REST host of the work-order PDF export)
//     "reportScriptHost": "https://…",          (where the report viewer's page loads its client
//     "reportScriptIntegrity": "sha384-…"        script from, and that script's integrity hash)
//   }
//
// "servicesEnvironments" (at least one entry; the first is the default) and
// "securePreferencesKey" (32 ASCII characters) are required. There is no built-in fallback:
// without a readable file, or without a valid key, the program does not start.
class DeploymentConfiguration {
public:
    DeploymentConfiguration() = default;
    DeploymentConfiguration(std::vector<MiravoltServicesEndpointConfiguration> servicesEnvironments,
                            QStringList staffMailDomains = {}, std::optional<QString> makerOrganisationName = {},
                            std::optional<QString> slowReleaseApplicationName = {},
                            std::optional<QString> clientSecret = {},
                            std::optional<QString> securePreferencesKey = {});

    const std::vector<MiravoltServicesEndpointConfiguration> &servicesEnvironments() const { return m_environments; }
    // At most two mail domains (without "@") whose users count as staff.
    const QStringList &staffMailDomains() const { return m_staffMailDomains; }
    const std::optional<QString> &makerOrganisationName() const { return m_makerOrganisationName; }
    const std::optional<QString> &slowReleaseApplicationName() const { return m_slowReleaseApplicationName; }
    // The client secret the token grants send (a GUID-form text).
    const std::optional<QString> &clientSecret() const { return m_clientSecret; }
    // The key of the encrypted preference store (32 ASCII characters); always present in a
    // configuration read from a document. A secret: it is handed to the store, never printed.
    const std::optional<QString> &securePreferencesKey() const { return m_securePreferencesKey; }
    // The services' account portal, whose page "/forgot-password" the sign-in page opens.
    const std::optional<QString> &accountPortalAddress() const { return m_accountPortalAddress; }
    void setAccountPortalAddress(std::optional<QString> address) { m_accountPortalAddress = std::move(address); }
    // The online help site the help entries open; none when the deployment has none.
    const std::optional<QString> &helpSiteAddress() const { return m_helpSiteAddress; }
    void setHelpSiteAddress(std::optional<QString> address) { m_helpSiteAddress = std::move(address); }
    // The origin of the organisation's help desk, shown on the support page.
    const std::optional<QString> &helpDeskAddress() const { return m_helpDeskAddress; }
    void setHelpDeskAddress(std::optional<QString> address) { m_helpDeskAddress = std::move(address); }
    // The id of the maker's own organisation, compared as exact text; none means no
    // organisation is the maker's.
    const std::optional<QString> &makerOrganisationId() const { return m_makerOrganisationId; }
    void setMakerOrganisationId(std::optional<QString> id) { m_makerOrganisationId = std::move(id); }

    // The host name of the client's deep links ("miravolt://<host>/?…" and "https://<host>/…").
    const std::optional<QString> &deepLinkHost() const { return m_deepLinkHost; }
    DeploymentConfiguration withDeepLinkHost(std::optional<QString> host) const
    {
        DeploymentConfiguration copy = *this;
        copy.m_deepLinkHost = std::move(host);
        return copy;
    }

    // The address before the tile path of each built-in base layer, by the layer's name ({s}
    // where the layer has subdomains); a layer without one shows no tiles.
    const std::map<QString, QString> &baseLayerHosts() const { return m_baseLayerHosts; }
    void setBaseLayerHosts(std::map<QString, QString> hosts) { m_baseLayerHosts = std::move(hosts); }
    // The maker's support contact, in the tile requests' user agent.
    const std::optional<QString> &supportContact() const { return m_supportContact; }
    void setSupportContact(std::optional<QString> contact) { m_supportContact = std::move(contact); }
    // The address before "/v1/places…" of the place autocomplete and details service; without
    // it that service is not offered.
    const std::optional<QString> &placesSearchHost() const { return m_placesSearchHost; }
    void setPlacesSearchHost(std::optional<QString> host) { m_placesSearchHost = std::move(host); }
    // An NMEA file replayed as the device position where the system has no position service.
    const std::optional<QString> &positionTrackFile() const { return m_positionTrackFile; }
    void setPositionTrackFile(std::optional<QString> path) { m_positionTrackFile = std::move(path); }

    // The REST host of the business-intelligence service whose "/v1.0/myorg" API exports
    // work-order previews as PDF; without it no preview can be exported.
    const std::optional<QString> &businessIntelligenceHost() const { return m_businessIntelligenceHost; }
    void setBusinessIntelligenceHost(std::optional<QString> host) { m_businessIntelligenceHost = std::move(host); }
    const std::optional<QString> &reportScriptHost() const { return m_reportScriptHost; }
    void setReportScriptHost(std::optional<QString> host) { m_reportScriptHost = std::move(host); }
    const std::optional<QString> &reportScriptIntegrity() const { return m_reportScriptIntegrity; }
    void setReportScriptIntegrity(std::optional<QString> hash) { m_reportScriptIntegrity = std::move(hash); }

    // Reads a configuration document; `source` names it in failure texts.
    static meta::Result<DeploymentConfiguration> fromJson(const QByteArray &json, const QString &source);
    static meta::Result<DeploymentConfiguration> readFile(const QString &path);

    // The file named by "--config <file>" (or "--config=<file>") among `arguments`, else
    // "miravolt.json" in `executableDir`.
    static QString locate(const QStringList &arguments, const QString &executableDir);

    // The configuration in force (empty until one is installed).
    static const DeploymentConfiguration &current();
    static void install(DeploymentConfiguration configuration);

private:
    std::vector<MiravoltServicesEndpointConfiguration> m_environments;
    QStringList m_staffMailDomains;
    std::optional<QString> m_makerOrganisationName;
    std::optional<QString> m_slowReleaseApplicationName;
    std::optional<QString> m_clientSecret;
    std::optional<QString> m_securePreferencesKey;
    std::optional<QString> m_accountPortalAddress;
    std::optional<QString> m_helpSiteAddress;
    std::optional<QString> m_helpDeskAddress;
    std::optional<QString> m_makerOrganisationId;
    std::optional<QString> m_deepLinkHost;
    std::map<QString, QString> m_baseLayerHosts;
    std::optional<QString> m_businessIntelligenceHost;
    std::optional<QString> m_reportScriptHost;
    std::optional<QString> m_reportScriptIntegrity;
    std::optional<QString> m_supportContact;
    std::optional<QString> m_placesSearchHost;
    std::optional<QString> m_positionTrackFile;
};

} // namespace api
