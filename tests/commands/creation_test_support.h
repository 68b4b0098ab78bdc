/*
 * Stands in for what the creation commands reach outside themselves, so that a test can run one
 * and read what it asked for. CreationFixture replaces query, creation and command dependencies
 * with lambdas over its own public members. A test fills the maps and sets the answers, passes a
 * command and a caller to run, then reads the recorded requests and dialogs. The lambdas read the
 * members when called, so an answer may change between two runs. The settings and session helpers
 * swap shared state for their own lifetime, so they must outlive the commands that read it.
 */
#pragma once

// What the tests of the creation commands share: a session of a chosen API version, the
// headers the queries and commands read, the selector answered from the test (recording each
// request), the object pages and the message dialogs recorded, and callers with fields.

#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/creation_dependencies.h"
#include "query/query_dependencies.h"

#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/settings/system_setting.h"
#include "meta/settings/system_settings_api.h"
#include "meta/values/integer_value.h"
#include "meta/values/key_value.h"
#include "meta/values/record_value.h"
#include "meta/values/string_value.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <google/protobuf/util/json_util.h>

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace creation_testing {

using miravolt_api::ObjectKey;

inline ObjectKey idKey(miravolt_api::ObjectType type, std::int32_t id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// Zero for the asset type or the attribute set means none. An asset type of 3 with the attribute
// set left at 0 sets the type key to id 3 and leaves the attribute set key absent.
inline miravolt_api::ObjectHeader objectHeader(miravolt_api::ObjectType type, std::int32_t id, std::string name,
                                         std::int32_t assetType = 0, std::int32_t attributeSet = 0)
{
    miravolt_api::ObjectHeader header;
    header.set_objectname(std::move(name));
    *header.mutable_objectkey() = idKey(type, id);
    // The key stays unset here instead of holding id 0, so code that checks for its presence sees
    // a header without a type.
    if (assetType)
        *header.mutable_typekey() = idKey(miravolt_api::ObjectType_AssetType, assetType);
    if (attributeSet)
        *header.mutable_attributesetkey() = idKey(miravolt_api::ObjectType_AttributeSet, attributeSet);
    return header;
}

inline meta::ValuePtr intField(std::int64_t value)
{
    return std::make_shared<const meta::IntegerValue>(value);
}
inline meta::ValuePtr textField(std::string value)
{
    return std::make_shared<const meta::StringValue>(std::move(value));
}
// The value holds a shared pointer to the key, so the key is moved into an allocation of its own
// first.
inline meta::ValuePtr keyField(ObjectKey value)
{
    return std::make_shared<const meta::KeyValue>(std::make_shared<const ObjectKey>(std::move(value)));
}

// A caller on `key` whose record holds `fields` and, when given, the entity as raw source.
inline record::CallerParameters callerWith(meta::RecordKey key, meta::RecordFieldMap fields = {},
                                       const google::protobuf::Message *entity = nullptr)
{
    // Without an entity this stays empty, which differs from a raw source of empty text.
    std::optional<std::string> raw;
    if (entity) {
        std::string json;
        (void)google::protobuf::util::MessageToJsonString(*entity, &json);
        raw = json;
    }
    // The key is copied here because the next line moves it away. In the other order the record
    // would be built on a moved-from key.
    meta::Record record(key, std::make_shared<const meta::RecordValue>(std::move(fields), ""), meta::Revision(), {}, raw);
    return record::CallerParameters{.recordKey = std::move(key), .record = std::move(record)};
}

inline meta::RecordKey objectRecord(ObjectKey key, std::optional<ObjectKey> parent = std::nullopt)
{
    return meta::RecordKey(meta::RecordType::Object, std::move(key), std::nullopt, std::move(parent));
}

// The organisation's system settings as the test gives them, read into the settings cache.
class SystemSettings final : public meta::SystemSettingsApi {
public:
    // Installing returns the API that was current, kept for the destructor. Nothing is loaded yet;
    // the first call of set reads values into the cache.
    SystemSettings() : m_previous(meta::setSystemSettingsApi(this)) {}
    ~SystemSettings() override
    {
        // The order matters: the values are emptied and read again while this object still
        // answers, so the test's settings leave the cache. Only then does the previous API come
        // back.
        values.clear();
        reload();
        meta::setSystemSettingsApi(m_previous);
    }
    SystemSettings(const SystemSettings &) = delete;
    SystemSettings &operator=(const SystemSettings &) = delete;

    // Reloads at once, so a command run after this call sees the value. A key outside the three
    // that reload names is stored and answered, but not loaded here.
    void set(const std::string &key, const std::string &value)
    {
        values[key] = value;
        reload();
    }

    QCoro::Task<meta::Result<miravolt_api::GetSystemSettingsResult>> getSystemSettings(
        miravolt_api::GetSystemSettingsQuery query) override
    {
        miravolt_api::GetSystemSettingsResult result;
        // A key without a value is left out of the answer rather than returned empty. With one
        // value stored and two keys asked for, the result has one entry.
        for (const std::string &key : query.keys())
            if (const auto found = values.find(key); found != values.end()) {
                auto *entry = result.add_settings();
                entry->set_key(key);
                entry->set_value(found->second);
            }
        co_return meta::Result<miravolt_api::GetSystemSettingsResult>::success(result);
    }
    // Accepts the update and drops it; the stored values change through set alone.
    QCoro::Task<meta::Result<std::monostate>> updateSystemSettings(miravolt_api::UpdateSystemSettingsCommand) override
    {
        co_return meta::Result<std::monostate>::empty();
    }

    std::map<std::string, std::string> values;

private:
    void reload()
    {
        testing_support::runTask(meta::SystemSetting<bool>::load(meta::SystemPreference::forceStdAction(), true));
        testing_support::runTask(meta::SystemSetting<bool>::load(meta::SystemPreference::autoSendEmail(), true));
        testing_support::runTask(
            meta::SystemSetting<bool>::load(meta::SystemPreference::completedRequestEditing(), true));
    }

    meta::SystemSettingsApi *m_previous;
};

// Keeps a connected session of the given API version for its lifetime, for commands whose
// behaviour depends on the version.
class SessionOf {
public:
    explicit SessionOf(std::string version)
        : m_session(testing_support::connectedSessionModel(QUrl("http://127.0.0.1:9"), "token", {.apiVersion = version}))
    {
    }

private:
    testing_support::ScopedSession m_session;
};

// The fakes of one test. `choose` answers the selector (none: cancelled); `press` names the
// dialog button the user presses (empty: the dialog is dismissed).
class CreationFixture {
public:
    // The private members are declared last, so the maps already exist when the lambdas are
    // installed. The query dependencies are copied before they are replaced.
    CreationFixture()
        : m_previousQuery(query::QueryDependencies::current()),
          m_creation(creationDependencies()),
          m_commands(commandDependencies())
    {
        // Starting from a copy keeps the query dependencies that are not replaced below as they
        // were.
        query::QueryDependencies next = m_previousQuery;
        next.readObjectHeader = [this](miravolt_api::ObjectType type, std::int32_t id)
            -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> { co_return headerOf(type, id); };
        next.stashedObjectHeader = [this](ObjectKey key) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
            co_return stashedHeaderOf(key);
        };
        query::QueryDependencies::install(std::move(next));
    }
    ~CreationFixture() { query::QueryDependencies::install(m_previousQuery); }
    // The installed lambdas capture this object's address, so a copy would leave them reading the
    // original's members.
    CreationFixture(const CreationFixture &) = delete;
    CreationFixture &operator=(const CreationFixture &) = delete;

    // The map key comes from the header's own object key, so a second header of the same type and
    // id replaces the first.
    void addHeader(const miravolt_api::ObjectHeader &header)
    {
        headers[{header.objectkey().objecttype(), header.objectkey().int32value()}] = header;
    }

    // Drives the command to its end before returning, so the recorded members can be checked on
    // the next line.
    void run(const commands::RecordCommandPtr &command, record::CallerParameters parameters)
    {
        testing_support::runTask(command->run(&context, std::move(parameters), nullptr));
    }

    // Serves both the query and the creation dependencies, so the two see the same headers. An id
    // that was not added yields no header.
    std::optional<miravolt_api::ObjectHeader> headerOf(miravolt_api::ObjectType type, std::int32_t id) const
    {
        const auto found = headers.find({type, id});
        if (found == headers.end())
            return std::nullopt;
        return found->second;
    }
    std::optional<miravolt_api::ObjectHeader> stashedHeaderOf(const ObjectKey &key) const
    {
        const auto found = stashedHeaders.find(meta::objectKeyString(key));
        if (found == stashedHeaders.end())
            return std::nullopt;
        return found->second;
    }

    QObject context;
    std::map<std::pair<miravolt_api::ObjectType, std::int32_t>, miravolt_api::ObjectHeader> headers;
    // This map and the two below are looked up by the text of the whole object key, so their
    // entries must be stored under meta::objectKeyString.
    std::map<std::string, miravolt_api::ObjectHeader> stashedHeaders;
    std::map<std::string, std::int32_t> linkedStandardActions;
    std::map<std::string, meta::MessagePtr> localObjects;
    std::optional<ObjectKey> choose;
    // Rows the user selects before confirming, each (record set, row).
    std::vector<std::pair<miravolt_api::RecordSet, int>> rowsSelected;
    std::string press;
    bool desktop = true;
    miravolt_api::Permission requestPermission = miravolt_api::Permission_ReadOnly;

    std::vector<commands::ObjectSelectorRequest> selectors;
    std::vector<commands::ObjectListPageRequest> listPages;
    std::vector<commands::ObjectRouteRequest> opened;
    std::vector<std::string> dialogs;
    // The entry at an index holds the captions of the dialog at the same index in dialogs.
    std::vector<std::vector<std::string>> dialogButtons;

private:
    // Runs while the members that hold the dependencies are still being constructed, so it may
    // only capture this and must not use those members.
    commands::CreationDependencies creationDependencies()
    {
        commands::CreationDependencies d;
        d.selectObject = [this](QObject *, commands::ObjectSelectorRequest request)
            -> QCoro::Task<std::optional<ObjectKey>> {
            // The rows are reported before the request is moved into selectors, since the move
            // would take the callback with it.
            for (const auto &[recordSet, row] : rowsSelected)
                if (request.onRowSelected)
                    request.onRowSelected(recordSet, row);
            selectors.push_back(std::move(request));
            // A copy: the task's return moves what it is given.
            std::optional<ObjectKey> answer = choose;
            co_return answer;
        };
        // Records the request and builds no page, so a caller gets null in place of a widget.
        d.objectListPage = [this](QWidget *, const commands::ObjectListPageRequest &request) -> QWidget * {
            listPages.push_back(request);
            return nullptr;
        };
        d.fetchHeader = [this](miravolt_api::ObjectType type, std::int32_t id)
            -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> { co_return headerOf(type, id); };
        d.stashedHeader = [this](ObjectKey key) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
            co_return stashedHeaderOf(key);
        };
        d.linkedStandardAction = [this](ObjectKey key) -> QCoro::Task<std::optional<std::int32_t>> {
            const auto found = linkedStandardActions.find(meta::objectKeyString(key));
            if (found == linkedStandardActions.end())
                co_return std::nullopt;
            co_return found->second;
        };
        d.localObject = [this](ObjectKey key) -> QCoro::Task<meta::MessagePtr> {
            const auto found = localObjects.find(meta::objectKeyString(key));
            meta::MessagePtr object = found == localObjects.end() ? meta::MessagePtr() : found->second;
            co_return object;
        };
        d.isDesktop = [this] { return desktop; };
        d.requestPermission = [this] { return requestPermission; };
        return d;
    }

    commands::CommandDependencies commandDependencies()
    {
        commands::CommandDependencies d;
        d.showObject = [this](QObject *, commands::ObjectRouteRequest request) -> QCoro::Task<void> {
            opened.push_back(std::move(request));
            co_return;
        };
        // The message and captions are recorded before an action runs. If that action opens
        // another dialog, its entries follow this one's and the two lists stay aligned.
        d.displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
            dialogs.push_back(request.message);
            std::vector<std::string> buttons;
            for (const auto &[caption, action] : request.actions)
                buttons.push_back(caption);
            dialogButtons.push_back(buttons);
            // A button without an action is passed over even when its caption matches, since
            // calling an empty function would throw.
            for (const auto &[caption, action] : request.actions)
                if (caption == press && action)
                    action();
            co_return;
        };
        return d;
    }

    query::QueryDependencies m_previousQuery;
    commands::ScopedCreationDependencies m_creation;
    commands::ScopedCommandDependencies m_commands;
};

} // namespace creation_testing
