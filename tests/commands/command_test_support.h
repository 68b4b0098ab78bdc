#pragma once

// What the command framework's tests share: a fake command store that records the order of
// what it is asked, a recorder of posted record errors, callers and test commands built with
// the typed helper.

#include "commands/command_store.h"
#include "commands/list_editor_access.h"
#include "commands/record_command.h"
#include "commands/record_command_spec.h"

#include "api/session/session_dependencies.h"
#include "record/extension_configurations.h"

#include "record/command_state.h"
#include "wire/forms/numbered_json.h"

#include "miravolt_software/api_v4/relations.pb.h"

#include "meta/keys/object_key.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace command_testing {

inline meta::RecordKey assetCallerKey(std::int32_t id = 3)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}));
}

inline record::CallerParameters callerOf(meta::RecordKey key)
{
    meta::Record record = meta::Record::empty(key);
    return record::CallerParameters{.recordKey = std::move(key), .record = std::move(record)};
}

inline record::CallerParameters assetCaller(std::int32_t id = 3)
{
    return callerOf(assetCallerKey(id));
}

inline std::string statusText(const meta::RecordState &state)
{
    std::string text = meta::stashItemStatusText(state.status());
    if (const auto dot = text.find('.'); dot != std::string::npos)
        text.erase(0, dot + 1);
    if (state.op())
        text += " op " + state.op()->name;
    return text;
}

// Records, in order, what the commands ask of the store: "title <caption>", "state <status>[
// op <name>]", "clear <key>", "forget <key>", "load <key>", "loadFromStash <key>", "status
// <key>". The stash
// and the active copies answer the loads; a checkout from the stash is made active as
// unstashed (counter 1), as the record store does.
class FakeCommandStore final : public commands::CommandStore {
public:
    FakeCommandStore() : m_previous(commands::installCommandStore(this)) {}
    ~FakeCommandStore() override { commands::installCommandStore(m_previous); }
    FakeCommandStore(const FakeCommandStore &) = delete;
    FakeCommandStore &operator=(const FakeCommandStore &) = delete;

    void setRecordTitle(const meta::RecordKey &key, const std::string &title) override
    {
        events.push_back("title " + title);
        titles[key.storageKey()] = title;
    }
    void setRecordState(meta::RecordStatePtr state) override
    {
        events.push_back("state " + statusText(*state));
        states.push_back(state);
        active[state->recordKey().storageKey()] = record::CommandRecordState::cast(state);
    }
    // Recorded as setRecordState is; completes once `writesHeld`, when set, completes.
    QCoro::Task<void> writeRecordState(meta::RecordStatePtr state) override
    {
        setRecordState(std::move(state));
        if (writesHeld) {
            const meta::Completion<> gate = *writesHeld;
            co_await gate;
        }
    }
    QCoro::Task<void> clearRecordState(meta::RecordKey key) override
    {
        events.push_back("clear " + key.toString());
        active.erase(key.storageKey());
        stash.erase(key.storageKey());
        co_return;
    }
    void forgetPinned(const meta::RecordKey &key) override { events.push_back("forget " + key.toString()); }
    void markRecordStateAsDeleted(const meta::RecordKey &key) override { events.push_back("deleted " + key.toString()); }
    QCoro::Task<StatePtr> load(meta::RecordKey key) override
    {
        events.push_back("load " + key.toString());
        // A copy: co_return of a non-const lvalue would move the active copy out.
        if (const auto found = active.find(key.storageKey()); found != active.end())
            co_return StatePtr(found->second);
        co_return checkout(key);
    }
    QCoro::Task<StatePtr> loadForCommandFromStash(meta::RecordKey key) override
    {
        events.push_back("loadFromStash " + key.toString());
        co_return checkout(key);
    }
    QCoro::Task<std::optional<meta::StashItemStatus>> getStatus(meta::RecordKey key) override
    {
        events.push_back("status " + key.toString());
        if (const auto found = active.find(key.storageKey()); found != active.end())
            co_return found->second->status();
        if (const auto found = stash.find(key.storageKey()); found != stash.end())
            co_return record::CommandRecordState::fromJson(found->second)->status();
        co_return std::nullopt;
    }

    // The relations of the first stash row of the type parameter and object that is neither
    // cleared nor an unmodified cache entry, as the record store reads them.
    QCoro::Task<std::optional<miravolt_api::RelateCommand>> getRelatedStashItemData(std::string typeParameter,
                                                                                  miravolt_api::ObjectKey object) override
    {
        events.push_back("related " + typeParameter + " " + meta::objectKeyString(object));
        for (const auto &[key, json] : stash) {
            const auto state = record::CommandRecordState::cast(record::CommandRecordState::fromJson(json));
            if (state->recordKey().typeParameter() != typeParameter ||
                meta::objectKeyString(state->recordKey().objectKey()) != meta::objectKeyString(object) ||
                state->status() == meta::StashItemStatus::Cleared ||
                state->status() == meta::StashItemStatus::CacheUnmodifiedForLater)
                continue;
            miravolt_api::RelateCommand command;
            if (!wire::mergeFromNumberedJsonValue(state->record().storedViewModel(), command))
                co_return std::nullopt;
            co_return command;
        }
        co_return std::nullopt;
    }

    // The stash rows as the stash index lists them (key, title, status), in key order.
    QCoro::Task<std::vector<store::StashEntryInfo>> index() override
    {
        events.push_back("index");
        std::vector<store::StashEntryInfo> entries;
        for (const auto &[key, json] : stash) {
            const auto state = record::CommandRecordState::fromJson(json);
            const auto title = titles.find(key);
            entries.push_back({.recordKey = state->recordKey(),
                               .title = title == titles.end() ? std::nullopt : std::optional<std::string>(title->second),
                               .status = state->status()});
        }
        co_return entries;
    }

    // Keeps `state` as the key's stash row, as its JSON (the form a restart reads).
    void putInStash(const meta::RecordStatePtr &state) { stash[state->recordKey().storageKey()] = state->toJson(); }

    std::vector<std::string> events;
    std::optional<meta::Completion<>> writesHeld;
    std::vector<meta::RecordStatePtr> states;
    std::map<std::string, std::string> titles;
    std::map<std::string, StatePtr> active;
    std::map<std::string, nlohmann::ordered_json> stash;

private:
    StatePtr checkout(const meta::RecordKey &key)
    {
        const auto found = stash.find(key.storageKey());
        if (found == stash.end())
            return nullptr;
        const StatePtr state = record::CommandRecordState::cast(record::CommandRecordState::fromJson(found->second)->unstash(true));
        active[key.storageKey()] = state;
        return state;
    }

    commands::CommandStore *m_previous;
};

struct PostedError {
    meta::RecordKey key;
    meta::FailurePtr failure;

    std::string message() const { return failure && failure->message() ? *failure->message() : std::string(); }
    meta::ErrStatusCode status() const
    {
        const auto *err = dynamic_cast<const meta::Err *>(failure.get());
        return err ? err->status() : meta::ErrStatusCode::unhandled;
    }
};

// The record errors posted while it lives.
class RecordedErrors {
public:
    RecordedErrors()
        : m_previous(meta::setRecordErrorSender(
              [this](const meta::RecordKey &key, const meta::FailurePtr &failure) { posted.push_back({key, failure}); }))
    {
    }
    ~RecordedErrors() { meta::setRecordErrorSender(std::move(m_previous)); }
    RecordedErrors(const RecordedErrors &) = delete;
    RecordedErrors &operator=(const RecordedErrors &) = delete;

    std::vector<PostedError> posted;

private:
    meta::RecordErrorSender m_previous;
};

using TextCommand = google::protobuf::StringValue;
using NumberResult = google::protobuf::Int32Value;
using TestSpec = commands::RecordCommandSpec<TextCommand, NumberResult>;

inline TextCommand textCommand(std::string text)
{
    TextCommand command;
    command.set_value(std::move(text));
    return command;
}

inline NumberResult numberResult(std::int32_t value)
{
    NumberResult result;
    result.set_value(value);
    return result;
}

// A command "test_command" captioned "Test Command" for assets whose command message is the
// caller's key text; the spec may be changed before it is built.
inline TestSpec testSpec()
{
    TestSpec spec;
    spec.caption = "Test Command";
    spec.objectTypes = {miravolt_api::ObjectType_Asset};
    spec.id = "test_command";
    spec.createCommand = [](meta::RecordKey key, record::CallerParameters) -> QCoro::Task<TextCommand> {
        co_return textCommand(key.toString());
    };
    return spec;
}

inline commands::FormState formOf(meta::RecordKey key, const std::string &text)
{
    return commands::FormState(std::move(key), std::make_shared<const TextCommand>(textCommand(text)));
}

inline meta::RecordKey commandKeyOf(const meta::RecordKey &caller, const std::string &id = "test_command")
{
    return meta::RecordKey(meta::RecordType::Command, caller.objectKey(), caller.objectKey2(), caller.parentObjectKey(), id);
}

inline meta::FailurePtr serverFailure(std::string message = "refused by the server")
{
    return std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, std::move(message));
}

// Offline mode as the test sets it, for the test's lifetime.
class OfflineSwitch {
public:
    OfflineSwitch() : m_previous(api::SessionDependencies::current())
    {
        api::SessionDependencies next = m_previous;
        next.offlineModeActive = [this] { return offline; };
        api::SessionDependencies::install(std::move(next));
    }
    ~OfflineSwitch() { api::SessionDependencies::install(m_previous); }
    OfflineSwitch(const OfflineSwitch &) = delete;
    OfflineSwitch &operator=(const OfflineSwitch &) = delete;

    bool offline = false;

private:
    api::SessionDependencies m_previous;
};

// The extension configurations the test lists, in order; none again afterwards.
class Extensions {
public:
    Extensions() = default;
    ~Extensions() { record::extensionConfigurations().setResult({}); }
    Extensions(const Extensions &) = delete;
    Extensions &operator=(const Extensions &) = delete;

    void set(const std::vector<std::pair<miravolt_api::HookType, std::string>> &hooks)
    {
        miravolt_api::GetExtensionConfigurationsResult result;
        for (const auto &[type, name] : hooks) {
            miravolt_api::ExtensionConfiguration *extension =
                result.mutable_getextensionconfigurations()->add_extensions();
            extension->set_hooktype(type);
            extension->set_hookname(name);
        }
        record::extensionConfigurations().setResult(std::move(result));
    }
};

// A built command of `id` and `caption` for `types`, sent at once with nothing to send.
inline commands::RecordCommandPtr builtCommand(std::string id, std::string caption,
                                               std::vector<miravolt_api::ObjectType> types = {miravolt_api::ObjectType_Asset})
{
    TestSpec spec = testSpec();
    spec.id = std::move(id);
    spec.caption = std::move(caption);
    spec.objectTypes = std::move(types);
    return commands::makeRecordCommand(std::move(spec));
}

// The list editor above a command's context: the current hierarchical records it was given, as
// key texts, in order; the code list type it shows (as the test sets it) and how often it was
// reset.
class RecordingListEditor final : public commands::ListEditorAccess {
public:
    miravolt_api::CodeListType selectedType() const override { return type; }
    std::int32_t selectedId() const override { return 0; }
    void resetObjectListEditorType() override
    {
        type = miravolt_api::CodeListType_Unknown;
        ++resets;
    }
    void setCurrentHierarchicalViewRecordKey(const miravolt_api::RecordKey &key) override
    {
        current.push_back(meta::objectKeyString(key.objectkey()));
        Q_EMIT changed();
    }

    std::vector<std::string> current;
    miravolt_api::CodeListType type = miravolt_api::CodeListType_Unknown;
    int resets = 0;
};

} // namespace command_testing
