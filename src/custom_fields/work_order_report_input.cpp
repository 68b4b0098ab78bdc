// The work order report of a standard action. Each configuration names its fields; the rules and
// inputs that are not here yet come with the screens that show them, and until then the fields
// keep their ordinary inputs.
#include "custom_fields/work_order_report_input.h"

#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "api/signin/current_api_client.h"
#include "api/standard_action_service_client.h"
#include "form/combo_box.h"
#include "meta/records/field_state.h"
#include "meta/settings/unknown_error_notification.h"

#include "miravolt_software/api_v4/standard_objects.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>
#include <QVBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

// Ties the configuration to a single attribute, WOFormat of the standard action. The input widget
// is not made here; hasInputBuilder only says that there is a builder for it.
Configuration newWorkOrderReportInput()
{
    return {.id = "work_order_report",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_StandardAction, "WOFormat")}};
}

namespace {

QString hint()
{
    return QStringLiteral("Tap to select");
}

form::ComboBoxOptions boxOptions(bool readOnly)
{
    form::ComboBoxOptions options;
    options.hint = hint();
    options.inlineStyle = true;
    options.isReadOnly = readOnly;
    return options;
}

} // namespace

// The box starts without items. Both the field listener and load() end in showField(), so the
// selection comes out right whichever of the field's value and the report list arrives last.
WorkOrderReportInput::WorkOrderReportInput(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState)
{
    setObjectName(QStringLiteral("WorkOrderReportInput"));
    form::ComboBox<Report>::Drawing drawing;
    drawing.itemText = [](const Report &report) { return QString::fromStdString(report.reportname()); };
    m_box = new form::ComboBox<Report>(
        {}, [this](std::optional<Report> report) { choose(report); }, std::nullopt,
        boxOptions(m_fieldState.readOnly()), std::move(drawing), this);
    m_box->setFixedHeight(boxHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_box);
    setFocusProxy(m_box);
    // Registered after m_box exists, because showField() writes to it.
    m_listener = m_fieldState.addListener([this] { showField(); });
    load();
}

WorkOrderReportInput::~WorkOrderReportInput()
{
    // The listener captures this, so it has to be removed before the widget is gone.
    m_fieldState.removeListener(m_listener);
}

// A missing value and a payload that is not text both read as empty, which showField() takes as no
// selection.
std::string WorkOrderReportInput::fieldDefinition() const
{
    const meta::ValuePtr value = m_fieldState.currentValue();
    const meta::LooseValue payload = value ? value->loosePayload() : meta::LooseValue();
    const auto *text = std::get_if<std::string>(&payload);
    return text ? *text : std::string();
}

QCoro::Task<void> WorkOrderReportInput::load()
{
    // The widget may be destroyed while the request is under way, so no member is touched after
    // the co_await until the guard has been checked.
    const QPointer<WorkOrderReportInput> guard(this);
    const google::protobuf::Empty request;
    const meta::Result<GetWorkOrdersResult> answer = co_await api::currentApiClient().call(
        [&request](const api::Api &api) { return api.standardAction().getWorkOrders(request); });
    if (!guard)
        co_return;
    // Set before the outcome is looked at, so a failed call counts as loaded too.
    m_loaded = true;
    if (answer.isFailure()) {
        // The box keeps its hint; the reason goes to the notifications.
        meta::sendNotification(meta::UnknownErrorNotification::of(answer.error()));
    } else if (answer.value()) {
        m_reports.assign(answer.value()->report().begin(), answer.value()->report().end());
    }
    showField();
}

void WorkOrderReportInput::showField()
{
    // Reports are matched by definition, not by name, and the first match wins. A definition that
    // no listed report has shows no selection, but the field keeps it, since nothing is written
    // here.
    const std::string definition = fieldDefinition();
    std::optional<Report> selected;
    if (!definition.empty())
        for (const Report &report : m_reports)
            if (report.reportdefinition() == definition) {
                selected = report;
                break;
            }
    m_box->setItems(m_reports, selected);
}

void WorkOrderReportInput::choose(const std::optional<Report> &report)
{
    // An emptied box writes nothing, so the field keeps its definition.
    if (!report)
        return;
    const meta::ValuePtr current = m_fieldState.currentValue();
    const auto attribute = m_fieldState.field().objectAttribute();
    // The current value converts the definition and the attribute gives the path, so without
    // either there is nothing to write.
    if (!current || !attribute)
        return;
    meta::ChangeMap changes;
    changes.set(attribute->path(), meta::makeUpdate(current->coerceOrNull(report->reportdefinition())));
    m_fieldState.performUpdates(changes);
}

} // namespace custom_fields

#include "moc_work_order_report_input.cpp"
