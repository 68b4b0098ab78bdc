#pragma once

// Address search through the server's address-search template, offered when the session's
// features list "AzureAddressSearch". The template and its access key come from the server's
// system service.

#include "map/search/location_search_provider.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace map {

class SearchOperationUnsupported : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The variables of address templates: a name of letters, digits, underscores and hyphens in
// braces, blanks allowed inside the braces.
inline constexpr const char *kAddressTemplateVariablePattern = R"(\{ *([\w_-]+) *\})";

// `templateText` with every variable replaced by its value percent-encoded as a query value;
// throws std::invalid_argument "No value provided for variable <name>" for a name without one.
QString expandAddressTemplate(const QString &templateText, const QRegularExpression &variable,
                              const std::map<QString, QString> &values);

// Whether the access key may be sent to `url`: https, or plain http to this machine only.
bool isAddressSearchUrlAllowed(const QUrl &url);

// The shortest decimal text that reads back as `value`, with a digit after the point.
QString shortestDecimal(double value);

class AzureLocationSearchProvider final : public LocationSearchProvider {
public:
    explicit AzureLocationSearchProvider(const QString &variablePattern = QString::fromLatin1(kAddressTemplateVariablePattern));

    QCoro::Task<bool> configure(bool force) override;
    QCoro::Task<std::vector<LocationSearchResult>> search(meta::LatLng near, std::string text) override;
    // Not supported: the results carry their location. Throws SearchOperationUnsupported
    // "unimplemented".
    QCoro::Task<std::optional<meta::LatLng>> getCoordinates(std::string placeId) override;

    const std::optional<miravolt_api::GetAzureSearchForAddressApiEndPointResult> &configuration() const
    {
        return m_configuration;
    }

private:
    QRegularExpression m_variable;
    std::optional<miravolt_api::GetAzureSearchForAddressApiEndPointResult> m_configuration;
};

} // namespace map
