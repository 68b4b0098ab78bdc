/*
 * Works out what the inputs of a master action show and turns the user's choices into record
 * updates. The state of the asset choice derives its radio from the field, follows the field
 * through a listener, and sends each choice back as one integer update of that same field. A call
 * of loadCommonParent() starts a coroutine whose answer may preselect the common parent and write
 * it. The field state is held by reference, so it must outlive the state object.
 */
#include "custom_fields/master_action_rules.h"

#include "custom_fields/rule_reading.h"

#include "api/action_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/keys/record_key.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/records/record.h"
#include "meta/values/boolean_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/key_value.h"
#include "meta/values/record_value.h"
#include "record/header_service.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <google/protobuf/wrappers.pb.h>

namespace custom_fields {

using namespace miravolt_api;

namespace {

// Compares type and number rather than the whole message; a key that carries no number, such as
// one with only a string, is not ad hoc.
bool isAdhoc(const ObjectKey &key)
{
    const ObjectKey &adhoc = record::adHocObjectKey();
    return key.objecttype() == adhoc.objecttype() && key.has_int32value() && key.int32value() == adhoc.int32value();
}

// The key the field holds; none when it is empty.
std::optional<ObjectKey> heldKey(const meta::FieldState &fieldState)
{
    const meta::ValuePtr value = fieldState.currentValue();
    if (const auto *key = dynamic_cast<const meta::KeyValue *>(value.get())) {
        // A key with the number 0 counts as empty, just like a key with neither number nor string.
        // A key with only a string is taken as it is.
        if (key->value() && (key->value()->has_int32value() || key->value()->has_stringvalue()) &&
            !(key->value()->has_int32value() && key->value()->int32value() == 0))
            return *key->value();
        return std::nullopt;
    }
    // The field may hold a bare number instead of a key: 7 becomes the standard action key with id
    // 7, while 0 counts as empty.
    if (const auto *number = dynamic_cast<const meta::IntegerValue *>(value.get())) {
        if (number->value() && *number->value() != 0)
            return meta::objectKeyFor(ObjectType_StandardAction, {.id = static_cast<std::int32_t>(*number->value())});
    }
    return std::nullopt;
}

bool subActionFlag(const std::string &name)
{
    static const std::string prefix = "Command.SubActionCompletionOptions[";
    static const std::string suffix = "].MarkAsCompleted";
    // The strict size comparison demands at least one character between the brackets and keeps
    // prefix and suffix from overlapping: "Command.SubActionCompletionOptions[3].MarkAsCompleted"
    // matches, the same name with empty brackets does not.
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
}

} // namespace

ObjectKey shownStandardMasterAction(const meta::FieldState &fieldState)
{
    const std::optional<ObjectKey> held = heldKey(fieldState);
    return held && !isAdhoc(*held) ? *held : record::adHocObjectKey();
}

bool showsAdhocMasterAction(const meta::FieldState &fieldState) { return isAdhoc(shownStandardMasterAction(fieldState)); }

std::vector<std::int64_t> selectedActionIds(const meta::RecordKey &key)
{
    if (key.objectKey2() && key.objectKey2()->has_stringvalue())
        return meta::getSelectedIds(*key.objectKey2());
    return meta::getSelectedIds(key.objectKey());
}

CommonParentLoader serverCommonParentLoader()
{
    // The lambda captures nothing and takes the ids by value, so they live in the coroutine's own
    // frame while it waits.
    return [](std::vector<std::int64_t> ids) -> QCoro::Task<CommonParentAnswer> {
        GetCommonParentAssetForActionsCommand command;
        for (const std::int64_t id : ids)
            command.add_actionids(static_cast<std::int32_t>(id));
        try {
            const meta::Result<google::protobuf::Int32Value> answer = co_await api::currentApiClient().call(
                [&command](const api::Api &api) { return api.action().getCommonParentAssetForActions(command); });
            if (answer.isSuccess())
                co_return CommonParentAnswer{.id = answer.value() ? answer.value()->value() : 0};
            if (answer.error())
                co_return CommonParentAnswer{
                    .failure = QString::fromStdString(answer.error()->message().value_or(answer.error()->errorCode()))};
        } catch (...) {
            logRuleFailure(std::current_exception());
        }
        // A thrown error, or a failure without error details, ends as id 0 without a failure text
        // and so reads like an answer with no common parent.
        co_return CommonParentAnswer{};
    };
}

SelectionMethodViewState::SelectionMethodViewState(meta::FieldState &fieldState, std::vector<std::int64_t> actionIds,
                                                   std::optional<std::int32_t> defaultAsset, CommonParentLoader loader,
                                                   QObject *parent)
    : QObject(parent), m_fieldState(fieldState), m_ids(std::move(actionIds)), m_default(defaultAsset),
      m_loader(std::move(loader))
{
    // An asset key without id until an asset is picked.
    m_other.set_objecttype(ObjectType_Asset);
    followField();
    // The listener captures this object, which is why the destructor has to remove it.
    m_listener = m_fieldState.addListener([this] {
        followField();
        Q_EMIT changed();
    });
}

SelectionMethodViewState::~SelectionMethodViewState()
{
    *m_alive = false;
    if (m_listener >= 0)
        m_fieldState.removeListener(m_listener);
}

void SelectionMethodViewState::followField()
{
    std::optional<std::int64_t> current;
    try {
        current = currentInteger(&m_fieldState.record(), m_fieldState.field().name());
    } catch (...) {
        logRuleFailure(std::current_exception());
    }
    // A value that is neither missing nor the default leaves the radio alone, so a choice of
    // "Common" or "Other" survives the change it caused. With the default 12, a field of 12
    // selects Default, while 40 keeps the current radio. A failed read counts as missing.
    if (!current)
        m_radio = RadioOptionValue::None;
    else if (m_default && *m_default != 0 && *current == *m_default)
        m_radio = RadioOptionValue::Default;
}

std::vector<SelectionMethodOption> SelectionMethodViewState::options() const
{
    std::vector<SelectionMethodOption> out;
    if (m_default && *m_default != 0)
        out.push_back({QStringLiteral("Default Master Action Asset"), RadioOptionValue::Default, *m_default, QString()});
    if (m_commonParent != 0)
        out.push_back({QStringLiteral("Common Parent"), RadioOptionValue::Common, m_commonParent, QStringLiteral("Not Set")});
    out.push_back({QStringLiteral("Other"), RadioOptionValue::Other, std::nullopt, QString()});
    return out;
}

void SelectionMethodViewState::loadCommonParent()
{
    // The ids asked for are optional, so an empty selection is also asked for once. They are
    // stored before the call starts, which stops a second request while the first is running; a
    // failed request is not repeated either.
    if (m_askedFor == m_ids)
        return;
    m_askedFor = m_ids;
    askCommonParent(m_ids);
}

QCoro::Task<void> SelectionMethodViewState::askCommonParent(std::vector<std::int64_t> ids)
{
    // The coroutine shares the flag, not the object: after the wait it can learn that the object
    // was destroyed without touching any member.
    const std::shared_ptr<bool> alive = m_alive;
    m_loading = true;
    Q_EMIT changed();
    const CommonParentAnswer answer = m_loader ? co_await m_loader(std::move(ids)) : CommonParentAnswer{};
    if (!*alive)
        co_return;
    m_loading = false;
    m_commonParent = answer.id;
    m_failure = answer.failure;
    // The common parent is chosen for the user once; a later choice of theirs stands.
    if (!m_commonApplied && m_commonParent != 0) {
        m_commonApplied = true;
        m_radio = RadioOptionValue::Common;
        write(m_commonParent);
    }
    Q_EMIT changed();
}

void SelectionMethodViewState::choose(RadioOptionValue value)
{
    switch (value) {
    case RadioOptionValue::Common:
        write(m_commonParent);
        break;
    case RadioOptionValue::Other:
        // Without a picked asset this writes 0; an asset picked earlier is kept in m_other and
        // written again on return to this option.
        write(m_other.has_int32value() ? m_other.int32value() : 0);
        break;
    case RadioOptionValue::Default:
    case RadioOptionValue::None:
        write(m_default.value_or(0));
        break;
    }
    // Set after the write, because a notification from the write can run followField(), which may
    // have put the radio on None or Default.
    m_radio = value;
    Q_EMIT changed();
}

void SelectionMethodViewState::chooseOther(const ObjectKey &asset)
{
    m_other = asset;
    write(asset.has_int32value() ? asset.int32value() : 0);
    m_radio = RadioOptionValue::Other;
    Q_EMIT changed();
}

void SelectionMethodViewState::write(std::int32_t value)
{
    m_fieldState.performUpdate(meta::makeUpdate(std::make_shared<const meta::IntegerValue>(value)));
}

std::optional<meta::ChangeMap> markAsCompletedUpdates(const meta::Record &record, const std::string &fieldName, bool value)
{
    if (!record.record() || !record.record()->value())
        return std::nullopt;
    meta::ChangeMap changes;
    changes.set(fieldName, meta::makeUpdate(std::make_shared<const meta::BooleanValue>(value)));
    // Unchecking changes the master action's own field alone; sub-action flags keep the values
    // they have.
    if (value)
        for (const std::string &name : record.record()->value()->keys())
            if (subActionFlag(name))
                changes.set(name, meta::makeUpdate(std::make_shared<const meta::BooleanValue>(true)));
    return changes;
}

} // namespace custom_fields

#include "moc_master_action_rules.cpp"
