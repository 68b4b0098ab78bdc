#pragma once

// The rules of the integration flows, without a display: the entries of the flows list by the
// server's feature flags, one flow parameter (hidden, changed, which input edits it), the look
// of the enable button, the two services requests, and FlowConfigFormModel, which loads, edits,
// enables or disables and saves one flow.

#include "api/http/azure_flow.h"
#include "api/http/empty_response.h"
#include "api/http/http_endpoint.h"
#include "meta/results/result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace miravolt_api {
class AvailableFeatures;
}

namespace admin {

// One entry of the integration flows list; `open` runs its route opener with the list as
// context.
struct FlowEntry {
    QString caption;
    // The records-management connection (its own picture) rather than a flow.
    bool recordsManagement = false;
    QCoro::Task<void> (*open)(QWidget *context) = nullptr;
};

// The entries whose flag is present and true, in the list's order; none without features.
std::vector<FlowEntry> flowEntries(const miravolt_api::AvailableFeatures *features);
// The entries of the current API session's features (none without a session or features).
std::vector<FlowEntry> currentFlowEntries();

// The picture of the records-management entry.
inline constexpr const char *recordsManagementIconPath = "images/icons/micro_focus_icon.png";

// One parameter of a flow as the form edits it.
struct FlowConfigFieldModel {
    nlohmann::ordered_json oldValue;
    nlohmann::ordered_json newValue;
    std::optional<std::string> description;
    std::optional<nlohmann::ordered_json> metadata;

    bool hasChanged() const { return newValue != oldValue; }
    // "exemptFromForm" is the boolean true or the text "true" in any letter case.
    bool isHidden() const;
    // The metadata's "fieldType" text ("" without one).
    std::string fieldType() const;
};

// `parameter` as loaded; a hidden "APIAddressGetter" parameter takes `resourceServer` as its
// new value.
FlowConfigFieldModel flowFieldFor(const api::Parameter &parameter, const std::string &resourceServer);

// The field's label: its description, else the parameter's name.
QString flowFieldLabel(const std::string &name, const FlowConfigFieldModel &field);

enum class FlowInputKind {
    Token,    // "fieldType" "ApiTokenGetter": the token input
    Boolean,  // a check box
    Text,     // a one-line text input
    Number,   // a text input that keeps the value a JSON number
    ReadOnly, // null, a list or an object: shown as JSON, sent back unchanged
};
FlowInputKind flowInputKind(const FlowConfigFieldModel &field);

// The text a text or number input starts with; what a read-only line shows.
QString flowFieldText(const FlowConfigFieldModel &field);
// The number typed, an integer when it reads as one; none when the text is no number.
std::optional<nlohmann::ordered_json> flowNumberFromText(const QString &text);

// How the enable button looks for the flow's "enabled" value (none before a flow has loaded).
struct EnableButtonLook {
    enum class Colour { Tertiary, Green, Red };
    // The Material glyph: play_circle_outline or stop_circle.
    char32_t materialCodePoint;
    Colour colour;
    QString toolTip;
    bool enabled;
};
EnableButtonLook enableButtonLook(std::optional<bool> enabled);

// The flow of `productId` in the organisation; a GET with the empty JSON object as its body.
class GetAzureFlowRequest : public api::HttpEndpointRequest<api::JsonBody, api::AzureFlow> {
public:
    GetAzureFlowRequest(const QString &organisationId, const QString &productId);
};

// Stores the whole flow: {"OrganisationId", "Flow"}.
class UpdateAzureFlow : public api::HttpEndpointRequest<api::JsonBody, api::EmptyResponse> {
public:
    UpdateAzureFlow(const QString &organisationId, const api::AzureFlow &flow);
};

// What the form needs of the world; the defaults go through the session store, and the page
// sets `showError` to its error dialog.
struct FlowServices {
    std::function<QCoro::Task<meta::Result<api::AzureFlow>>(QString organisationId, QString productId)> load;
    std::function<QCoro::Task<meta::Result<api::EmptyResponse>>(QString organisationId, api::AzureFlow flow)>
        update;
    // The organisation of the selected database, else of the services profile ("" without).
    std::function<QString()> organisationId;
    // The ResourceServer of the application selected in the API session ("" without).
    std::function<std::string()> resourceServer;
    std::function<void(meta::FailurePtr)> showError;

    static FlowServices defaults();
};

class FlowConfigFormModel final : public QObject {
    Q_OBJECT
public:
    using Fields = std::vector<std::pair<std::string, FlowConfigFieldModel>>;

    FlowConfigFormModel(QString productId, FlowServices services = FlowServices::defaults(),
                        QObject *parent = nullptr);

    FlowServices &services() { return m_services; }
    const QString &productId() const { return m_productId; }
    const std::string &flowId() const { return m_flowId; }
    const Fields &fields() const { return m_fields; }
    // The flow's "IsEnabled" after a load, or as toggled since; none before a load.
    std::optional<bool> enabled() const;
    bool busy() const { return m_running > 0; }
    bool updating() const { return m_updating; }
    bool hasChanges() const;
    // "Update Flow" shows while there are changes.
    bool submitVisible() const { return hasChanges(); }

    // Loads the flow; a success replaces the fields, flow id and metadata.
    QCoro::Task<void> init();
    // Sends every parameter and loads again on success; ignored while an update runs.
    QCoro::Task<void> updateForm();
    // Negates "enabled" and starts the update; ignored before a load and while an update runs.
    void toggleEnabledStatus();
    void updateMetadata(const std::string &key, nlohmann::ordered_json value);
    // The edited value of the parameter `name`.
    void setValue(const std::string &name, nlohmann::ordered_json value);
    // The flow an update would send.
    api::AzureFlow flowToSend() const;

Q_SIGNALS:
    // Busy changed or a load replaced the data.
    void changed();
    // A load replaced the fields (before the change that clears busy).
    void fieldsReplaced();
    // One field's edited value changed.
    void valueChanged(const std::string &name);

private:
    void setRunning(int delta);

    FlowServices m_services;
    QString m_productId;
    std::string m_flowId;
    Fields m_fields;
    nlohmann::ordered_json m_metadata = nlohmann::ordered_json::object();
    int m_running = 0;
    bool m_updating = false;
};

QCoro::Task<meta::Result<api::AzureFlow>> loadAzureFlow(QString organisationId, QString productId);
QCoro::Task<meta::Result<api::EmptyResponse>> updateAzureFlow(QString organisationId, api::AzureFlow flow);

} // namespace admin
