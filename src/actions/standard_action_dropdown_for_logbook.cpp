/*
 * Offers the standard actions related to a log book as a drop-down while a single action is being
 * completed. The state object reads the log book and the preset action from the field's model,
 * loads the list asynchronously and keeps the selection. Each change signal makes the widget
 * rebuild its combo box from that state. A choice travels back through the state, which updates
 * the field and signals again.
 */
#include "actions/standard_action_dropdown_for_logbook.h"

#include "commands/complete_action_record_model.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/record_input_registry.h"

#include "api/log_book_service_client.h"
#include "api/signin/current_api_client.h"
#include "form/combo_box.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/values/integer_value.h"

#include "miravolt_software/api_v4/action_completion.pb.h"
#include "miravolt_software/api_v4/logbook.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QVBoxLayout>

namespace actions {

namespace {

constexpr int kHeight = 35;

// Answers null for a field of another model; the two readers below turn that into 0, which setUp()
// treats as no log book or no preset.
const miravolt_api::GetActionCompletionDetailsResponse *singleCompletionDetails(const meta::FieldState &field)
{
    // Only the single-action completion form: the class is final, so the cast is exact.
    const auto *model = dynamic_cast<const commands::CompleteActionRecordModel *>(field.model());
    return model ? &model->details() : nullptr;
}

} // namespace

StandardActionDropdownForLogBookState::StandardActionDropdownForLogBookState(meta::FieldState &field, Loader load,
                                                                             QObject *parent)
    : QObject(parent), m_field(field), m_load(load ? std::move(load) : Loader(&getRelatedStdActions))
{
}

std::int32_t StandardActionDropdownForLogBookState::logbookId(const meta::FieldState &field)
{
    const auto *details = singleCompletionDetails(field);
    // Unset protobuf messages read as their defaults, so a completion without a log book process
    // also ends in 0 and no step of the chain needs a test.
    return details ? details->command().completionoptions().logbookprocess().logbookid() : 0;
}

std::int32_t StandardActionDropdownForLogBookState::presetId(const meta::FieldState &field)
{
    const auto *details = singleCompletionDetails(field);
    return details ? details->command().completionoptions().logbookprocess().nextlogstdactionid().value() : 0;
}

QCoro::Task<meta::Result<miravolt_api::StdActionsRelatedToLogBookResult>>
StandardActionDropdownForLogBookState::getRelatedStdActions(std::int32_t id)
{
    google::protobuf::Int32Value request;
    request.set_value(id);
    // The lambda may hold the request by reference because the request lives in this coroutine's
    // frame until the awaited call is done.
    co_return co_await api::currentApiClient().call(
        [&request](const api::Api &api) { return api.logBook().loadStdActionsRelatedToLogBook(request); });
}

QCoro::Task<void> StandardActionDropdownForLogBookState::setUp()
{
    const std::int32_t id = logbookId(m_field);
    // Without a log book nothing is requested and no change is signalled, so the widget stays
    // empty.
    if (id <= 0)
        co_return;
    // Read before the wait, since the field may no longer exist when the reply arrives.
    const std::int32_t preset = presetId(m_field);
    QPointer<StandardActionDropdownForLogBookState> self(this);
    const meta::Result<miravolt_api::StdActionsRelatedToLogBookResult> reply = co_await m_load(id);
    // A reply after the input was removed is dropped; a failure leaves the list empty.
    if (!self || reply.isFailure())
        co_return;
    m_headers.clear();
    if (reply.value())
        m_headers.assign(reply.value()->stdactions().begin(), reply.value()->stdactions().end());
    // The preset is only shown as selected and not written to the field, which happens in
    // choose(). With a preset of 7, the header whose key is 7 is taken; if none matches, the
    // selection stays as it was.
    if (preset > 0)
        for (const miravolt_api::ObjectHeader &header : m_headers)
            if (header.objectkey().int32value() == preset)
                m_selected = header;
    Q_EMIT changed();
}

void StandardActionDropdownForLogBookState::choose(const std::optional<miravolt_api::ObjectHeader> &header)
{
    m_selected = header;
    // The field stores the bare key as an Int32 value, so a header with another kind of key
    // changes the selection but not the field.
    if (header && header->objectkey().has_int32value())
        m_field.performUpdate(meta::makeUpdate(
            std::make_shared<const meta::IntegerValue>(header->objectkey().int32value(), miravolt_api::ValueType_Int32)));
    Q_EMIT changed();
}

StandardActionDropdownForLogBook::StandardActionDropdownForLogBook(meta::FieldState &field,
                                                                   StandardActionDropdownForLogBookState::Loader load,
                                                                   QWidget *parent)
    : QWidget(parent), m_state(new StandardActionDropdownForLogBookState(field, std::move(load), this))
{
    setObjectName("standardActionDropdownForLogBook");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(kHeight);
    connect(m_state, &StandardActionDropdownForLogBookState::changed, this, [this] { rebuild(); });
    // The signal is connected before the load starts, because a loader that answers without
    // suspending would emit it during this call. The coroutine carries on after its task object is
    // dropped.
    m_state->setUp();
}

void StandardActionDropdownForLogBook::rebuild()
{
    if (m_dropDown) {
        layout()->removeWidget(m_dropDown);
        // The old box may be the one whose callback is running: its choice calls choose(), which
        // signals and leads here. Deleting it at once would destroy it under its own call.
        m_dropDown->deleteLater();
        m_dropDown = nullptr;
    }
    // An empty list gets no box at all, while the fixed height of the widget keeps its place in
    // the form.
    if (m_state->headers().empty())
        return;
    using Box = form::ComboBox<miravolt_api::ObjectHeader>;
    Box::Drawing drawing;
    drawing.itemText = [](const miravolt_api::ObjectHeader &header) { return QString::fromStdString(header.objectname()); };
    auto *box = new Box(
        m_state->headers(),
        [state = QPointer<StandardActionDropdownForLogBookState>(m_state)](std::optional<miravolt_api::ObjectHeader> chosen) {
            if (state)
                state->choose(chosen);
        },
        m_state->selected(), form::ComboBoxOptions{.allowFilter = false, .hint = QStringLiteral("Select")}, std::move(drawing),
        this);
    box->setObjectName("nextStandardAction");
    box->setFixedHeight(kHeight);
    layout()->addWidget(box);
    m_dropDown = box;
}

void installStandardActionDropdownForLogBook()
{
    // Registered under the address of showNextActionDue, so inputs looked up by that function get
    // this drop-down. The parent offered to the builder is not used.
    custom_fields::setInputBuilder(&custom_fields::showNextActionDue, [](meta::FieldState &field, QWidget *) -> QWidget * {
        return new StandardActionDropdownForLogBook(field);
    });
}

} // namespace actions

#include "moc_standard_action_dropdown_for_logbook.cpp"
