/*
 * Judges a newly picked inspection date against the one in the field and carries out the result.
 * handleInspectionDatePick() gets a step from inspectionDateStep() and then does nothing, writes
 * the date, or opens dialogs through the functions it was given. An InspectionDateConfirmation
 * holds the user's choice, and its ok() runs either the actions in its options or the defaults: a
 * server call for a new history, or a plain write. The field state is held by reference
 * throughout, so code that runs after a wait checks the guard before touching it.
 */
#include "custom_fields/condition_inspection_date_flow.h"

#include "api/asset_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "form/date_inputs.h"
#include "form/field_write.h"
#include "meta/records/change_map.h"
#include "meta/records/field_state.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_time_value.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <google/protobuf/empty.pb.h>

#include <tuple>

namespace custom_fields {

namespace {

// A cleared pick becomes a DateTimeValue around a null timestamp, so the field receives an empty
// value and not the epoch.
meta::ValuePtr dateTimeValue(const form::LocalDateTime &picked)
{
    std::shared_ptr<const google::protobuf::Timestamp> timestamp;
    if (const auto held = picked.timestamp())
        timestamp = std::make_shared<const google::protobuf::Timestamp>(*held);
    return std::make_shared<const meta::DateTimeValue>(timestamp);
}

// Tuples compare seconds first and nanos second, so (100, 5) is before (101, 0). A missing date
// would count as (0, 0), which is why inspectionDateStep() deals with empty dates before it
// compares.
std::tuple<std::int64_t, std::int32_t> instant(const form::LocalDateTime &value)
{
    const google::protobuf::Timestamp timestamp = value.timestamp().value_or(google::protobuf::Timestamp());
    return {timestamp.seconds(), timestamp.nanos()};
}

miravolt_api::ObjectType objectTypeOf(const meta::FieldState &fieldState)
{
    return fieldState.record().recordKey().objectKey().objecttype();
}

std::string formIdOf(const meta::FieldState &fieldState)
{
    const auto form = fieldState.field().formAttribute();
    return form ? form->formId() : std::string();
}

} // namespace

ConfirmationTexts ConfirmationTexts::defect()
{
    return {.message = QStringLiteral("Do you want to save the current Defect into the Defect History?"),
            .createNewLabel = QStringLiteral("Yes, save to Defect History and create a new Inspection for this Defect"),
            .changeDateLabel = QStringLiteral("No, just change the date of the current Inspection")};
}

InspectionDateStep inspectionDateStep(miravolt_api::ObjectType type, const std::string &formId, bool defectHistory,
                                      const form::LocalDateTime &current, const form::LocalDateTime &picked)
{
    // This test comes first, so such a defect gets its confirmation on any form and for any pick,
    // even a cleared or unchanged date.
    if (defectHistory && type == miravolt_api::ObjectType_Defect)
        return InspectionDateStep::confirmDefect;
    if (formId != inspectionFormId)
        return InspectionDateStep::nothing;
    // Without a current date there is no earlier inspection to ask about. Once a date is set, the
    // next test drops an attempt to clear it.
    if (!current.hasValue())
        return InspectionDateStep::write;
    if (!picked.hasValue())
        return InspectionDateStep::nothing;
    // With 10 May in the field, 8 May gives askEarlier, 12 May gives confirm, and the same instant
    // falls through to nothing.
    if (instant(picked) < instant(current))
        return InspectionDateStep::askEarlier;
    if (instant(picked) > instant(current))
        return InspectionDateStep::confirm;
    return InspectionDateStep::nothing;
}

// Mirrors the first two tests of inspectionDateStep(); a change to either function must be made in
// both, or the input's read-only state no longer matches what a pick does.
bool inspectionDatePicksDropped(miravolt_api::ObjectType type, const std::string &formId, bool defectHistory)
{
    return !(defectHistory && type == miravolt_api::ObjectType_Defect) && formId != inspectionFormId;
}

InspectionDateConfirmation::InspectionDateConfirmation(meta::FieldState &fieldState, QPointer<QObject> guard,
                                                       form::LocalDateTime picked, Options options)
    : m_fieldState(fieldState), m_guard(std::move(guard)), m_picked(std::move(picked)), m_options(std::move(options))
{
}

void InspectionDateConfirmation::choose(ConfirmationChoice choice)
{
    // An unchanged choice emits nothing, which spares the dialog a rebuild of its buttons.
    if (m_busy || m_choice == choice)
        return;
    m_choice = choice;
    Q_EMIT changed();
}

void InspectionDateConfirmation::cancel()
{
    if (!m_busy)
        finish();
}

void InspectionDateConfirmation::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT done();
}

// Static with a shared pointer by value, so that the coroutine itself keeps the confirmation alive
// across its waits.
QCoro::Task<void> InspectionDateConfirmation::ok(std::shared_ptr<InspectionDateConfirmation> confirmation)
{
    if (confirmation->m_busy || confirmation->m_finished)
        co_return;
    // Set before changed() so that the listening dialog redraws itself as disabled. The flag is
    // not reset, as finish() ends this confirmation's use, even after a refused history.
    confirmation->m_busy = true;
    Q_EMIT confirmation->changed();
    if (confirmation->m_choice == ConfirmationChoice::createNew) {
        if (confirmation->m_options.onCreateNew)
            co_await confirmation->m_options.onCreateNew();
        else if (confirmation->m_picked.hasValue())
            co_await confirmation->createConditionHistory();
    } else {
        if (confirmation->m_options.onChangeDate)
            co_await confirmation->m_options.onChangeDate();
        else
            confirmation->writePicked();
    }
    confirmation->finish();
}

QCoro::Task<void> InspectionDateConfirmation::createConditionHistory()
{
    const miravolt_api::ObjectKey key = m_fieldState.record().recordKey().objectKey();
    // Only an asset keeps a condition history; the key of any other record is not sent as one.
    if (key.objecttype() != miravolt_api::ObjectType_Asset) {
        meta::sendNotification(meta::UnknownErrorNotification::of(std::make_shared<const meta::Err>(
            meta::validationFailed("A condition inspection history is kept for assets only, not for " +
                                   miravolt_api::ObjectType_Name(key.objecttype())))));
        co_return;
    }
    miravolt_api::CreateNewConditionInspectionHistory request;
    *request.mutable_assetobjectkey() = key;
    *request.mutable_inspectiondate() = *m_picked.timestamp();
    const meta::Result<google::protobuf::Empty> answer = co_await api::currentApiClient().call(
        [&request](const api::Api &api) { return api.asset().createAssetConditionHistory(request); });
    // A refused history reaches the user; the record shows the server's state either way.
    if (answer.isFailure())
        meta::sendNotification(meta::UnknownErrorNotification::of(answer.error()));
    // The input may have gone during the server call, and the field state reference with it.
    if (m_guard)
        m_fieldState.loadRecord();
}

void InspectionDateConfirmation::writePicked()
{
    if (m_guard)
        form::writeField(m_fieldState, dateTimeValue(m_picked));
}

namespace {

// Built outside the coroutine: GCC mishandles brace-initialised aggregates inside coroutine bodies.
InspectionDateConfirmation::Options confirmationOptions(bool dismissible)
{
    InspectionDateConfirmation::Options options;
    options.dismissible = dismissible;
    return options;
}

// Supplies both actions, so ok() does not reach its defaults for a defect. The date is captured by
// copy because the actions run after this function has returned.
InspectionDateConfirmation::Options defectOptions(meta::FieldState &fieldState, QPointer<QObject> guard,
                                                  const form::LocalDateTime &picked)
{
    InspectionDateConfirmation::Options options;
    options.texts = ConfirmationTexts::defect();
    options.onCreateNew = [&fieldState, guard, picked]() -> QCoro::Task<void> {
        // The date and the "CreateNewInspection" flag go out in one set of updates, so neither is
        // applied as a separate change.
        if (guard)
            fieldState.performUpdates(meta::ChangeMap{
                {fieldState.field().name(), meta::makeUpdate(dateTimeValue(picked))},
                {"CreateNewInspection", meta::makeUpdate(std::make_shared<const meta::BooleanValue>(true))}});
        co_return;
    };
    options.onChangeDate = [&fieldState, guard, picked]() -> QCoro::Task<void> {
        if (guard)
            form::writeField(fieldState, dateTimeValue(picked));
        co_return;
    };
    return options;
}

} // namespace

QCoro::Task<void> handleInspectionDatePick(meta::FieldState &fieldState, QPointer<QObject> guard,
                                           form::LocalDateTime picked, InspectionDateDialogs dialogs)
{
    const InspectionDateStep step =
        inspectionDateStep(objectTypeOf(fieldState), formIdOf(fieldState), api::equalOrNewerThanApiVersion("4.4.3"),
                           form::DateInput::valueOf(fieldState), picked);
    switch (step) {
    case InspectionDateStep::nothing:
        co_return;
    case InspectionDateStep::write:
        // No wait has happened yet, so this write needs no guard check.
        form::writeField(fieldState, dateTimeValue(picked));
        co_return;
    case InspectionDateStep::confirmDefect:
        co_await dialogs.confirm(
            std::make_shared<InspectionDateConfirmation>(fieldState, guard, picked, defectOptions(fieldState, guard, picked)));
        co_return;
    case InspectionDateStep::askEarlier: {
        const bool correct = co_await dialogs.askEarlier(earlierInspectionDateQuestion);
        // "No" closes the question only; the field keeps its date.
        if (!correct || !guard)
            co_return;
        // Reached after "Yes" to an earlier date; the empty actions in these options leave the
        // work to the defaults in ok().
        co_await dialogs.confirm(
            std::make_shared<InspectionDateConfirmation>(fieldState, guard, picked, confirmationOptions(true)));
        co_return;
    }
    case InspectionDateStep::confirm:
        co_await dialogs.confirm(
            std::make_shared<InspectionDateConfirmation>(fieldState, guard, picked, confirmationOptions(false)));
        co_return;
    }
}

} // namespace custom_fields

#include "moc_condition_inspection_date_flow.cpp"
