/*
 * Gives one form field its view of a record: the values, whether it is read-only or hidden, and a
 * way to write changes. Record data is read from the controller's current state, and an update
 * publishes a new state made from it. A single subscription to the controller serves all
 * listeners, opened by the first and closed when the last one leaves. While listeners are being
 * called, their list may not be altered through add or remove, and the hidden answer is remembered
 * for the state it was worked out from.
 */
#include "meta/records/field_state.h"

#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/json/value_json.h"
#include "meta/values/api_version_gate.h"

#include <algorithm>
#include <stdexcept>

namespace meta {

FieldState::FieldState(Field field, std::shared_ptr<RecordController> controller, bool isPreviewDialog)
    : m_field(std::move(field)), m_form(m_field.formAttribute()), m_object(m_field.objectAttribute()),
      m_valueType(m_field.valueType()), m_controller(std::move(controller)), m_isPreviewDialog(isPreviewDialog)
{
    if (!m_controller)
        throw std::invalid_argument("a field state needs a controller");
    // The rfind from position 0 is a prefix test: "SysOwner" matches, "FileSys" does not. The
    // answer depends on the field alone, so it is worked out once.
    m_hiddenSysField = !m_field.attributeSetField() && m_object && m_object->path().rfind("Sys", 0) == 0 &&
                       m_field.objectType() != miravolt_api::ObjectType_Settings;
}

FieldState::~FieldState()
{
    dispose();
}

const std::vector<std::string> &FieldState::valuationFormIds()
{
    static const std::vector<std::string> ids{"asset_valuation_view",   "valuation_summary_view",
                                              "valuation_settings_view", "valuation_details_view",
                                              "replacement_value_view", "residual_value_view",
                                              "retirement_details_view"};
    return ids;
}

const Record &FieldState::record() const
{
    return m_controller->currentState()->objectRecord();
}

ChangePtr FieldState::change() const
{
    const ChangePtr pending = record().changes()[m_field.name()];
    // An absent entry becomes a NoChange, so callers can dereference the result without a null
    // test.
    return pending ? pending : makeNoChange();
}

ValuePtr FieldState::getInitialValue(const Record::Convert &convert) const
{
    ValuePtr stored = record().originalValue(m_field.name(), convert);
    return stored ? stored : makeValue(m_valueType);
}

ValuePtr FieldState::getCurrentValue(const Record::Convert &convert) const
{
    const ChangePtr pending = change();
    switch (pending->type()) {
    case ChangeType::cleared:
        return makeValue(m_valueType);
    case ChangeType::value:
        return static_cast<const Update &>(*pending).value();
    case ChangeType::diff:
        // A diff describes changes inside a nested record and has no single value to return.
        // Callers that may meet one must look at the change type first, as toString does.
        throw std::logic_error("Value for " + pending->toString());
    case ChangeType::none:
        break;
    }
    return getInitialValue(convert);
}

// The tests run in order and the first that decides wins. For the valuation forms the session's
// permission is the final word, so the rule for "Expiry" at the end is not reached for them.
bool FieldState::readOnly() const
{
    if (m_forcedReadOnly)
        return true;
    const FormAttribute *form = m_form.get();
    if (!form)
        return true;
    const auto state = m_controller->currentState();
    // A lock that is retrieving or submitting blocks editing outright. Any other lock blocks it
    // too, unless the form attribute brings its own read-only calculation, which then decides
    // below.
    if (const auto lock = state->lock()) {
        const auto &status = lock->status();
        const bool busy = std::find(status.begin(), status.end(), "Retrieving") != status.end() ||
                          std::find(status.begin(), status.end(), "Submitting") != status.end();
        if (busy || !form->hasCalculateReadOnly())
            return true;
    }
    if (form->calculateReadOnly(&state->objectRecord()))
        return true;
    if (m_controller->hasRunningJob())
        return true;
    const auto &ids = valuationFormIds();
    if (std::find(ids.begin(), ids.end(), form->formId()) != ids.end()) {
        const auto session = currentFieldSession();
        // Without a session the field counts as editable at this point.
        return session && session->assetValuationPermission == miravolt_api::Permission_ReadOnly;
    }
    // A value that is no boolean counts as false, so both flags must really hold true for the rule
    // below to apply.
    const auto truth = [&](const char *name) {
        const LooseValue value = state->objectRecord()[name];
        const auto *b = std::get_if<bool>(&value);
        return b && *b;
    };
    const ObjectAttribute *object = m_object.get();
    return object && object->path() == "Expiry" && form->formId() == "asset_life_details" &&
           apiVersionAtLeast("4.3.4") && truth("ValuationAsset") && truth("ValItem");
}

bool FieldState::hidden() const
{
    // Outside a notification the answer is worked out afresh, since nothing would clear a
    // remembered one.
    if (!m_notifying)
        return computeHidden();
    std::shared_ptr<const RecordState> state = m_controller->currentState();
    // The remembered state is held by a shared pointer, so its address cannot be reused by a newer
    // state while this comparison relies on it.
    if (m_hiddenFor && m_hiddenFor == state)
        return m_hiddenAnswer;
    m_hiddenAnswer = computeHidden();
    m_hiddenFor = std::move(state);
    return m_hiddenAnswer;
}

bool FieldState::computeHidden() const
{
    const FormAttribute *form = m_form.get();
    // A preview follows the form's fixed flag alone; neither the "Sys" rule nor the calculated one
    // applies.
    if (m_isPreviewDialog)
        return form && form->fieldData().hidden;
    if (m_hiddenSysField)
        return true;
    if (form)
        return form->calculateHidden(&record());
    return false;
}

void FieldState::performUpdate(const ChangePtr &change)
{
    // A NoChange withdraws the pending change, so the field is then marked as not dirty.
    const bool dirty = change->type() != ChangeType::none;
    const auto state = m_controller->currentState();
    // For other kinds of state only the dirty mark is passed on, and no record is changed or
    // published.
    if (state->kind() != RecordState::Kind::Object) {
        m_controller->markAsDirty(m_field, dirty);
        return;
    }
    // The new record is built first, so if that throws, neither the mark nor the state has
    // changed. The mark precedes the publish, so whatever reacts to the new state finds it already
    // set.
    Record next = state->objectRecord().updated(ChangeMap{{m_field.name(), change}});
    m_controller->markAsDirty(m_field, dirty);
    m_controller->publish(state->update(std::move(next), {.markAsDirty = true}));
}

void FieldState::performUpdates(const ChangeMap &changes)
{
    const auto state = m_controller->currentState();
    if (state->kind() != RecordState::Kind::Object)
        return;
    // All changes go out in one state, so subscribers see them together. Unlike performUpdate,
    // this sets no dirty mark for the field.
    m_controller->publish(state->update(state->objectRecord().updated(changes)));
}

std::string FieldState::toString() const
{
    const RecordKey &key = record().recordKey();
    // For new and existing item keys the initial value is not looked up, and "null" is printed in
    // its place.
    const std::string initial = isNewItem(key) || isExistingItem(key) ? "null" : initialValue()->toString();
    const ChangePtr pending = change();
    const std::string current =
        pending->type() == ChangeType::diff ? pending->toString() : currentValue()->toString();
    return "FieldState(" + m_field.attribute()->toString() + ", " + miravolt_api::ValueType_Name(m_field.valueType()) +
           ", " + initial + ", " + current + ")";
}

int FieldState::addListener(std::function<void()> listener)
{
    // Adding to the vector while notify walks it could move its elements and break the loop, so
    // the call is refused.
    if (m_notifying)
        throw std::logic_error("listeners cannot change while they are being called");
    m_listeners.emplace_back(m_nextListener++, std::move(listener));
    // Tested after the append, so a size of 1 means the list was empty before. The callback
    // captures this object, which is why the destructor has to end the subscription.
    if (m_listeners.size() == 1)
        m_subscription = m_controller->subscribe([this] { notify(); });
    return m_nextListener - 1;
}

void FieldState::removeListener(int listener)
{
    if (m_notifying)
        throw std::logic_error("listeners cannot change while they are being called");
    const auto found = std::find_if(m_listeners.begin(), m_listeners.end(),
                                    [&](const auto &entry) { return entry.first == listener; });
    // An unknown number, or one already removed, is ignored.
    if (found == m_listeners.end())
        return;
    m_listeners.erase(found);
    // The value -1 stands for no subscription, so a later dispose does not unsubscribe a second
    // time, and the next added listener subscribes anew.
    if (m_listeners.empty() && m_subscription >= 0) {
        m_controller->unsubscribe(m_subscription);
        m_subscription = -1;
    }
}

void FieldState::dispose()
{
    m_listeners.clear();
    if (m_subscription >= 0) {
        m_controller->unsubscribe(m_subscription);
        m_subscription = -1;
    }
}

void FieldState::notify()
{
    m_notifying = true;
    // The destructor runs even when a listener throws. Otherwise the flag would stay set, and
    // adding or removing listeners would be refused from then on. It also lets go of the
    // remembered state, which would else be kept alive until the next notification.
    struct Reset {
        bool &flag;
        std::shared_ptr<const RecordState> &hiddenFor;
        ~Reset()
        {
            flag = false;
            hiddenFor.reset();
        }
    } reset{m_notifying, m_hiddenFor};
    m_hiddenFor.reset();
    for (const auto &entry : m_listeners)
        entry.second();
}

} // namespace meta
