/*
 * Holds back edits that would mix with unsaved work, and prepares the field commands that watch an
 * edit. `guardFields` routes the question asked before editing to `saveFirst`; `reactionFields`
 * answers it with yes at once and leaves the work to `react`. The editable tests look at the
 * field's current value and read-only state, so they fit the `available` parameter of either
 * builder. `switchAttributeSet` goes from the field to the model of its record.
 */
#include "commands/intent_to_change.h"

#include "commands/command_dependencies.h"

#include "api/session/session_model.h"
#include "meta/metadata/attribute_reference.h"
#include "api/signin/session_store.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/records/record.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/key_value.h"
#include "record/object_record_model.h"

#include <QPointer>

#include <memory>

namespace commands::intent_to_change {

QCoro::Task<bool> saveFirst(QObject *context, meta::FieldState &state, std::string message)
{
    const meta::ChangePtr own = state.change();
    // A change of type none counts as no change. With one pending change on another field and none
    // here, the message shows and the answer is no; once this field holds a real change, it
    // passes.
    if ((own && own->type() != meta::ChangeType::none) || state.record().changes().empty())
        co_return true;
    const QPointer<QObject> guarded = context;
    QCoro::Task<void> shown = CommandDependencies::current().displayOptions(
        guarded.data(), MessageDialogRequest{.message = std::move(message), .actions = {{"Ok", [] {}}}});
    co_await std::move(shown);
    co_return false;
}

bool hierarchyFieldEditable(const meta::FieldState &state)
{
    // The cast yields null for a missing value as well as for another kind of value, so both make
    // the field not editable here.
    return std::dynamic_pointer_cast<const meta::HierarchyValue>(state.currentValue()) && !state.readOnly();
}

bool keyFieldEditable(const meta::FieldState &state)
{
    return std::dynamic_pointer_cast<const meta::KeyValue>(state.currentValue()) && !state.readOnly();
}

bool staffHierarchyFieldEditable(const meta::FieldState &state)
{
    return api::sessionStore().model().showFeaturesInDevelopment() && hierarchyFieldEditable(state);
}

void switchAttributeSet(meta::FieldState &state, miravolt_api::ObjectType type)
{
    // A missing model or one of another kind gives null, and the call then does nothing.
    auto *model = dynamic_cast<record::ObjectRecordModel *>(state.model());
    if (!model)
        return;
    const auto value = std::dynamic_pointer_cast<const meta::HierarchyValue>(state.currentValue());
    miravolt_api::ObjectKey key;
    // Without a hierarchy value, or with a cleared one, `key` stays empty and is still passed on,
    // which is how the set gets cleared.
    if (value && value->value())
        key = *value->value();
    model->setAttributeSetKey(record::AttributeSetKey(type, key));
}

FieldCommandFields guardFields(std::string id, std::string caption, miravolt_api::ObjectType type, std::string path,
                               std::function<bool(const meta::FieldState &)> available, std::string message)
{
    FieldCommandFields fields;
    fields.id = std::move(id);
    fields.caption = std::move(caption);
    fields.applicableAttributes = {std::make_shared<const meta::AttributeReference>(type, std::move(path))};
    fields.commandAvailable = std::move(available);
    // The closure owns the message and copies it for each call, so the same command can ask again
    // on every attempt to edit.
    fields.intentToChange = [message = std::move(message)](QObject *context, meta::FieldState &state) {
        return saveFirst(context, state, message);
    };
    return fields;
}

FieldCommandFields reactionFields(std::string id, std::string caption, std::vector<AttributePtr> attributes,
                                  std::function<bool(const meta::FieldState &)> available, FieldCommandFields::ReactFunction react)
{
    FieldCommandFields fields;
    fields.id = std::move(id);
    fields.caption = std::move(caption);
    fields.applicableAttributes = std::move(attributes);
    fields.commandAvailable = std::move(available);
    fields.intentToChange = [](QObject *, meta::FieldState &) -> QCoro::Task<bool> { co_return true; };
    fields.react = std::move(react);
    return fields;
}

} // namespace commands::intent_to_change
