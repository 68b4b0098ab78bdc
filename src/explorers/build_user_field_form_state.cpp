// The user-field grid's state: its working copy, bound to the record field, and every edit.
#include "explorers/build_user_field_form_state.h"

#include "api/knowledge_base_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/results/err.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/values/attribute_set_value.h"
#include "meta/values/object_value.h"

namespace explorers {

using namespace miravolt_api;

namespace {

// Gives null in three cases: no value, a payload that is not a wire message, and a message of
// another type than AttributeSet. The result shares ownership with the value's message, so nothing
// is copied here.
BuildUserFieldFormState::AttributeSetPtr attributeSetOfValue(const meta::ValuePtr &value)
{
    if (!value)
        return nullptr;
    const meta::LooseValue payload = value->loosePayload();
    const auto *message = std::get_if<meta::WireMessage>(&payload);
    return message ? std::dynamic_pointer_cast<const AttributeSet>(*message) : nullptr;
}

} // namespace

BuildUserFieldFormState::Binding BuildUserFieldFormState::bindingFor(meta::FieldState &state)
{
    Binding binding;
    // The version is checked once and captured by value, so reading and writing use the same value
    // form for as long as the binding exists.
    const bool objectValues = api::equalOrNewerThanApiVersion("4.4.2");
    // The closures hold the field state by reference, so it must outlive the binding and the grid
    // state that owns the binding.
    binding.current = [&state, objectValues]() {
        if (!objectValues)
            return attributeSetOfValue(state.getCurrentValue());
        // The converter wraps a stored attribute set as an object value and answers null for a
        // value that holds none.
        return attributeSetOfValue(state.getCurrentValue([](const meta::ValuePtr &stored) -> meta::ValuePtr {
            if (const auto set = attributeSetOfValue(stored))
                return meta::ObjectValue::of<AttributeSet>(set);
            return nullptr;
        }));
    };
    binding.stored = [&state]() { return attributeSetOfValue(state.record().originalValue(state.field().name())); };
    binding.write = [&state, objectValues](AttributeSetPtr set) {
        if (objectValues)
            state.performUpdate(meta::makeUpdate(meta::ObjectValue::of<AttributeSet>(std::move(set))));
        else
            state.performUpdate(meta::makeUpdate(std::make_shared<const meta::AttributeSetValue>(std::move(set))));
    };
    // The listener's id is kept inside the returned function, so the caller can unsubscribe
    // without knowing the id.
    binding.subscribe = [&state](std::function<void()> listener) -> std::function<void()> {
        const int id = state.addListener(std::move(listener));
        return [&state, id]() { state.removeListener(id); };
    };
    return binding;
}

BuildUserFieldFormState::CodeListLoader BuildUserFieldFormState::defaultCodeListLoader()
{
    // The names are taken by value and the query is a local of the coroutine, so both stay alive
    // while the call is awaited and the inner lambda may refer to the query.
    return [](std::vector<std::string> names) -> QCoro::Task<meta::Result<GetCodeListsResult>> {
        GetCodeListsQuery query;
        for (const std::string &name : names)
            query.add_codelistname(name);
        co_return co_await api::currentApiClient().call(
            [&query](const api::Api &api) { return api.knowledgeBase().getCodeLists(query); });
    };
}

BuildUserFieldFormState::Options BuildUserFieldFormState::currentOptions()
{
    return {.canEdit = api::canEditKnowledge(),
        .showResizableColumns = meta::getSetting(&meta::showResizableColumnsDatatable).value_or(false)};
}

BuildUserFieldFormState::BuildUserFieldFormState(record::Section section, Binding binding, CodeListLoader loader,
                                                 Options options, QObject *parent)
    : QObject(parent), m_section(std::move(section)), m_binding(std::move(binding)), m_loader(std::move(loader)),
      m_options(options)
{
    // The copy must be taken first: the attribute type is read from it, and the columns depend on
    // that type and on the copy's condition type.
    takeValue();
    m_attributeType = m_attributeSet.attributetype();
    m_rowCount = user_fields::rowCountFor(m_section.title);
    m_columns = user_fields::columnSet(m_attributeType, m_section.title, m_attributeSet.conditiontype());
    if (m_binding.subscribe)
        m_unsubscribe = m_binding.subscribe([this]() { rebuild(); });
    // Sections without code lists skip the load. The task is dropped on purpose, and the coroutine
    // runs on by itself and reports through changed().
    if (!user_fields::codeListNames(m_section.title, m_section.fieldNamePrefix).empty())
        loadElementListValues();
}

// Clearing the flag tells a load still in flight not to touch this object. Unsubscribing matters
// because the listener captures this.
BuildUserFieldFormState::~BuildUserFieldFormState()
{
    *m_alive = false;
    if (m_unsubscribe)
        m_unsubscribe();
}

// Copies the message, so edits work on the grid's own set and leave the record's shared one
// untouched. Without a set the copy is cleared, so no values of an earlier one remain.
void BuildUserFieldFormState::takeValue()
{
    const AttributeSetPtr current = m_binding.current ? m_binding.current() : nullptr;
    m_hasAttributeSet = current != nullptr;
    if (current)
        m_attributeSet.CopyFrom(*current);
    else
        m_attributeSet.Clear();
}

// Runs as the record's listener, so a write made by edit() can come back here too. The condition
// type is read afresh because it helps decide the columns.
void BuildUserFieldFormState::rebuild()
{
    takeValue();
    m_columns = user_fields::columnSet(m_attributeType, m_section.title, m_attributeSet.conditiontype());
    Q_EMIT changed();
}

QCoro::Task<void> BuildUserFieldFormState::loadElementListValues()
{
    // The flag and the title are copied into the coroutine because this may be destroyed during
    // the wait. After the await only locals may be used until the flag has been checked.
    const std::shared_ptr<bool> alive = m_alive;
    const std::string title = m_section.title;
    meta::Result<GetCodeListsResult> answer = meta::Result<GetCodeListsResult>::empty();
    try {
        answer = co_await m_loader(user_fields::codeListNames(title, m_section.fieldNamePrefix));
    } catch (...) {
        // An exception becomes a failed result, so it takes the same exit as a failure the service
        // reports.
        answer = meta::Err::coerce(std::current_exception());
    }
    // A failed load leaves the drop-downs without choices and is not reported.
    if (!*alive || answer.isFailure() || !answer.value() || answer.value()->lists().empty())
        co_return;
    const GetCodeListsResult &lists = *answer.value();
    // Only the choices belonging to this section's title are filled; the other vectors stay empty.
    if (title == "Condition Attributes")
        m_weightedValues = user_fields::mapWeightedValues(lists);
    else if (title == "User List Fields")
        m_listValues = user_fields::mapListValues(lists);
    else if (title == "Dimension Attributes")
        m_dimensionValues = user_fields::mapDimensionValues(lists);
    Q_EMIT changed();
}

std::string BuildUserFieldFormState::fieldName(int row) const
{
    return user_fields::fieldNameAt(m_section.fieldNamePrefix, row);
}

QString BuildUserFieldFormState::rowCaption(int row) const
{
    return user_fields::rowCaptionAt(m_section.rowCaptionPrefix, row);
}

// Searches the record's value without pending changes, not the working copy. A field added by an
// edit that is not yet saved therefore counts as not stored.
bool BuildUserFieldFormState::storedHasField(const std::string &name) const
{
    const AttributeSetPtr stored = m_binding.stored ? m_binding.stored() : nullptr;
    if (!stored)
        return false;
    for (const AttributeSetField &field : stored->fields())
        if (field.fieldname() == name)
            return true;
    return false;
}

// The common path of the cell edits. The change works on the copy directly and returns whether to
// write it. On false nothing is written, but changed() still fires, so the cells show the state's
// value again instead of rejected input. The record gets a fresh copy, so later edits cannot alter
// a set already handed over.
void BuildUserFieldFormState::edit(const std::function<bool(AttributeSet &)> &change)
{
    if (!canEdit())
        return;
    if (change(m_attributeSet) && m_binding.write)
        m_binding.write(std::make_shared<const AttributeSet>(m_attributeSet));
    Q_EMIT changed();
}

// The lambda may capture locals by reference because edit() calls it before returning and does not
// keep it.
void BuildUserFieldFormState::setLabel(int row, const QString &text)
{
    const std::string name = fieldName(row);
    const bool stored = storedHasField(name);
    edit([&](AttributeSet &set) {
        user_fields::setFieldValue(set, name, text.toStdString(), stored);
        return true;
    });
}

void BuildUserFieldFormState::setHint(int row, const QString &text)
{
    const std::string name = fieldName(row);
    const bool stored = storedHasField(name);
    edit([&](AttributeSet &set) {
        user_fields::setNoteFieldValue(set, name, text.toStdString(), stored);
        return true;
    });
}

void BuildUserFieldFormState::chooseList(int row, const AttributeSet_ListValue &value)
{
    const std::string name = fieldName(row);
    const bool stored = storedHasField(name);
    edit([&](AttributeSet &set) {
        user_fields::setListValue(set, name, value, stored);
        return true;
    });
}

void BuildUserFieldFormState::chooseUnit(int row, const AttributeSet_DimensionValue &value)
{
    edit([&](AttributeSet &set) {
        user_fields::setDimensionValue(set, fieldName(row), value);
        return true;
    });
}

void BuildUserFieldFormState::chooseConditionList(int row, const AttributeSet_WeightedValue &value)
{
    edit([&](AttributeSet &set) {
        user_fields::setWeightedValue(set, fieldName(row), value);
        return true;
    });
}

void BuildUserFieldFormState::setWeight(int row, const QString &text)
{
    edit([&](AttributeSet &set) {
        user_fields::setWeightFieldValue(set, fieldName(row), text);
        return true;
    });
}

void BuildUserFieldFormState::setRequired(int row, bool flag)
{
    edit([&](AttributeSet &set) {
        user_fields::setRequiredFieldValue(set, fieldName(row), flag);
        return true;
    });
}

// The rule's own result is passed on, so a move it answers with false writes nothing to the
// record.
void BuildUserFieldFormState::orderUp(int row)
{
    edit([&](AttributeSet &set) { return user_fields::incrementOderValue(set, fieldName(row)); });
}

void BuildUserFieldFormState::orderDown(int row)
{
    edit([&](AttributeSet &set) { return user_fields::decrementOrderValue(set, fieldName(row)); });
}

// Spaces are trimmed first, so " 3 " counts as 3 and a blank text drops the order. Text such as
// "2x", or a number too large for an int, fails to parse and returns without a write or a redraw.
void BuildUserFieldFormState::orderTextChanged(int row, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        edit([&](AttributeSet &set) { return user_fields::decrementOrderValue(set, fieldName(row), true); });
        return;
    }
    bool ok = false;
    const int typed = trimmed.toInt(&ok);
    if (!ok)
        return;
    // The typed number counts from one and the rule takes one less: "1" passes 0 and "3" passes 2.
    edit([&](AttributeSet &set) { return user_fields::changeOrderOnEdit(set, fieldName(row), typed - 1); });
}

// Selection belongs to the view, so it bypasses edit(): it works in a read-only grid and leaves
// the record alone.
void BuildUserFieldFormState::changeSelectedRow(int row)
{
    m_selectedRow = row;
    Q_EMIT changed();
}

} // namespace explorers

#include "moc_build_user_field_form_state.cpp"
