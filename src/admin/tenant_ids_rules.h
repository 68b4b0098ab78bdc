#pragma once

// The rules of the page of the organisation's Microsoft login provider, without a display: the
// identifiers typed in its one text box, whether they differ from the loaded ones, the two
// requests, and the page's state (the text, the loaded identifiers, the load and the submit).

#include "api/http/empty_response.h"
#include "api/http/get_azure_tenant_ids_response.h"
#include "api/http/http_endpoint.h"
#include "meta/results/result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace form {
class TextEditingController;
struct TextInputConfiguration;
}

namespace admin {

// The identifiers of `text`: every ";", "," and blank is a line break, empty pieces are
// dropped, the order and duplicates are kept, nothing else is trimmed or checked.
QStringList updatedTenantIds(const QString &text);
// Never while the loaded identifiers are absent; else whether the text's identifiers differ
// from them in count or at any position (exact text, so a new order is a change).
bool tenantIdsChanged(const std::optional<QStringList> &loaded, const QString &text);

// The text box's configuration: the enumeration type, whose formatter lets only ASCII letters,
// digits, "-", ",", blanks and line breaks through, on several lines.
form::TextInputConfiguration tenantIdsInputConfiguration();

// The organisation's tenant ids, a GET with the empty JSON object as its body.
class GetAzureTenantIdsRequest
    : public api::HttpEndpointRequest<api::JsonBody, api::GetAzureTenantIDsResponse> {
public:
    explicit GetAzureTenantIdsRequest(const QString &organisationId);
};

// The whole list of the organisation's tenant ids, one {"TenantID": …} object each, in order.
class SetAzureTenantIdRequest : public api::HttpEndpointRequest<api::JsonBody, api::EmptyResponse> {
public:
    SetAzureTenantIdRequest(const QString &organisationId, const QStringList &tenantIds);
};

// What the page needs of the world; the defaults go through the session store.
struct TenantIdsServices {
    std::function<QCoro::Task<meta::Result<api::GetAzureTenantIDsResponse>>(QString organisationId)> load;
    std::function<QCoro::Task<meta::Result<api::EmptyResponse>>(QString organisationId, QStringList tenantIds)>
        submit;
    // The organisation of the database selected in the API session ("" without one).
    std::function<QString()> databaseOrganisationId;
    // The organisation of the services profile (none without a services session or profile).
    std::function<std::optional<QString>()> profileOrganisationId;
    // Posts a failure to the notification store, shown always.
    std::function<void(meta::FailurePtr)> postError;
    std::function<void(const QString &line)> print;

    static TenantIdsServices defaults();
};

// The text refused when the identifiers shown were loaded for another organisation than the
// one the submit would write them to.
QString otherOrganisationRefusal();

class TenantIdsState final : public QObject {
    Q_OBJECT
public:
    explicit TenantIdsState(TenantIdsServices services = TenantIdsServices::defaults(), QObject *parent = nullptr);
    ~TenantIdsState() override;

    form::TextEditingController &textController() const { return *m_text; }
    const std::optional<QStringList> &tenantIds() const { return m_tenantIds; }
    QStringList typedTenantIds() const;
    bool hasChanges() const;
    // The submit button shows only while there are changes.
    bool submitVisible() const { return hasChanges(); }

    // Loads the organisation's identifiers; a success replaces the text with them, one a line,
    // unless the text was edited while the load ran (the edit stays, compared with the new ids).
    QCoro::Task<void> load();
    // Sends the typed identifiers and loads again on success.
    QCoro::Task<void> submit();

Q_SIGNALS:
    // The text, the loaded identifiers or both changed.
    void changed();
    // A load put the server's identifiers into the text box.
    void loaded();

private:
    TenantIdsServices m_services;
    form::TextEditingController *m_text;
    std::optional<QStringList> m_tenantIds;
    // The organisation the shown identifiers were loaded for.
    QString m_loadedOrganisationId;
};

QCoro::Task<meta::Result<api::GetAzureTenantIDsResponse>> loadAzureTenantIds(QString organisationId);
QCoro::Task<meta::Result<api::EmptyResponse>> submitAzureTenantIds(QString organisationId, QStringList tenantIds);

} // namespace admin
