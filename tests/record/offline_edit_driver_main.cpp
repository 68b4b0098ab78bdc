// A headless client for the kill-and-restart test of offline edits: the real record store on
// the SQLite stash of a data folder, the real record controller, save path and sync manager,
// against the fixture server.
//
//   offline_edit_driver <folder> prepare <server> <token>
//       online: asset 3 read from the server into the offline copy (as a download would).
//   offline_edit_driver <folder> edit <server> <token> <text>
//       network down: asset 3 opened from the offline copy, its description set to <text>
//       and saved (into the stash).
//   offline_edit_driver <folder> passes <server> <token> <tag>
//       network down, on a fake clock: assets 3, 4 and 6 opened from the offline copy; three
//       times each is edited ("edit <id> <description>"; the descriptions are "<tag> r<id>
//       e<n>", n counting the edits of that asset), the stash pass starts ("step pass-<cycle>"),
//       asset 4 is edited again and saved while the pass runs ("step saved-<cycle>"), and once
//       the pass is done ("step passed-<cycle>"). A save prints "committed 4 <description>"
//       once its row is written; after the save and after the pass the stash rows are printed
//       as committed ("row <id> <description>").
//   offline_edit_driver <folder> sync <server> <token>
//       prints the pending entries ("pending <key> <description> <marked>"), then sends them
//       as the client does when the server is back, and prints "left <count>".
//
// It prints "step <name>" as it passes each point of the path; MIRAVOLT_KILL_AT=<name> makes
// it kill itself with SIGKILL right after printing that step. Exit code 0 when the mode ran to
// its end, 1 on a failure (printed as "failure ...").

#include "record/attribute_set.h"
#include "record/object_record_model.h"
#include "record/object_record_service.h"
#include "record/record_controller.h"
#include "record/record_store_access.h"
#include "record/save_path.h"
#include "record/field_services.h"
#include "record/stash_sync.h"
#include "record/state_readers.h"
#include "record/store_offline_data.h"

#include "store/offline_shared.h"
#include "store/record_store.h"
#include "store/sync_manager.h"

#include "api/knowledge_base_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/helpers/command_helpers.h"
#include "api/helpers/info_notification.h"
#include "api/helpers/offline_mode.h"
#include "api/network/network_status.h"
#include "api/session/session_dependencies.h"
#include "api/signin/session_actions.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/records/field_state.h"
#include "meta/records/record_error_sender.h"
#include "meta/settings/unknown_error_notification.h"
#include "platform/app_paths.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_preference_store.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "client_test_support.h"
#include "controller_test_support.h"

#include <QCoreApplication>

#include <array>
#include <csignal>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int assetId = 3;
// The assets the stash-pass rounds open; the offline copy holds all three.
constexpr std::array<int, 3> passAssetIds{3, 4, 6};

meta::RecordKey assetKeyOf(int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}));
}

const meta::RecordKey &assetKey()
{
    static const meta::RecordKey key = assetKeyOf(assetId);
    return key;
}

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void step(const std::string &name)
{
    say("step " + name);
    const char *killAt = std::getenv("MIRAVOLT_KILL_AT");
    if (killAt && name == killAt)
        std::raise(SIGKILL);
}

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A connected session on the fixture server where offline work is available.
api::SessionModel sessionOn(const QString &server, const QString &token)
{
    const api::SessionModel base = testing_support::connectedSessionModel(QUrl(server), token, {});
    api::MiravoltApiSession::Fields apiFields = base.apiSession()->fields();
    auto features = std::make_shared<miravolt_api::AvailableFeatures>();
    features->set_offline(true);
    apiFields.availableFeatures = features;
    api::SessionModel::Fields fields = base.fields();
    fields.apiSession = api::MiravoltApiSession(std::move(apiFields));
    fields.enableFeaturesInDevelopment = true;
    return api::SessionModel(std::move(fields));
}

// The application's store access, telling each stash write that has been committed.
class ReportingStoreAccess final : public record::RecordStoreAccess {
public:
    explicit ReportingStoreAccess(record::RecordStoreAccess &inner) : m_inner(inner) {}

    meta::RecordStatePtr get(const meta::RecordKey &key) const override { return m_inner.get(key); }
    QCoro::Task<meta::RecordStatePtr> load(meta::RecordKey key, meta::RecordState::Kind kind,
                                           store::StateReader reader) override
    {
        return m_inner.load(std::move(key), kind, std::move(reader));
    }
    QMetaObject::Connection subscribe(const QObject *context, std::function<void()> listener) override
    {
        if (!std::getenv("MIRAVOLT_TRACE_STORE"))
            return m_inner.subscribe(context, std::move(listener));
        return m_inner.subscribe(context, [this, listener] {
            const meta::RecordStatePtr active = m_inner.get(assetKey());
            say("store reports " + (active ? std::to_string(active->i()) + " " + meta::stashItemStatusText(active->status())
                                           : std::string("none")));
            listener();
        });
    }
    QCoro::Task<bool> writeRecordState(meta::RecordStatePtr state) override
    {
        if (std::getenv("MIRAVOLT_TRACE_STORE") && state)
            say("write " + std::to_string(state->i()) + " " + meta::stashItemStatusText(state->status()));
        const bool stashed = state && state->status() != meta::StashItemStatus::NotStashed;
        QCoro::Task<bool> writing = m_inner.writeRecordState(std::move(state));
        const bool written = co_await std::move(writing);
        if (stashed && written)
            step("stash-written");
        co_return written;
    }
    void clearRecordState(const meta::RecordKey &key) override { m_inner.clearRecordState(key); }
    void unloadRecordState(const meta::RecordKey &key) override { m_inner.unloadRecordState(key); }
    bool stashRowUnreadable(const meta::RecordKey &key) const override { return m_inner.stashRowUnreadable(key); }

private:
    record::RecordStoreAccess &m_inner;
};

QCoro::Task<void> prepare()
{
    std::vector<miravolt_api::DownloadOfflineStreamDataResult> chunks(3);
    // The form of an asset needs the attribute set field names and the asset's set.
    const google::protobuf::Empty none;
    const auto names = co_await api::currentApiClient().call(
        [&none](const api::Api &api) { return api.knowledgeBase().getAttributeSetFieldNames(none); });
    if (names.isFailure())
        throw Failure("reading the attribute set field names: " + names.error()->toString());
    *chunks[1].mutable_attributesetfieldnameslist() = *names.value();
    for (const int id : passAssetIds) {
        QCoro::Task<meta::Result<record::ObjectRecordService::MessagePtr>> reading =
            record::ObjectRecordService::fetchObject(assetKeyOf(id).objectKey());
        const auto fetched = co_await std::move(reading);
        if (fetched.isFailure())
            throw Failure("reading asset " + std::to_string(id) + ": " + fetched.error()->toString());
        const auto *asset = dynamic_cast<const miravolt_api::AssetEntity *>(fetched.value()->get());
        if (!asset)
            throw Failure("asset " + std::to_string(id) + " is not an AssetEntity");
        *chunks[0].mutable_listassetsentitydata()->add_listassetsentitydata() = *asset;
        if (const auto setKey = record::AttributeSetKey::selectFromMessage(*asset); setKey && !setKey->isEmpty()) {
            miravolt_api::ListAttributeSetsQuery query;
            *query.add_attributesetkeys() = setKey->objectKey();
            query.set_objecttype(setKey->objectType());
            const auto sets = co_await api::currentApiClient().call(
                [&query](const api::Api &api) { return api.knowledgeBase().listAttributeSets(query); });
            if (sets.isFailure())
                throw Failure("reading the attribute set: " + sets.error()->toString());
            for (const miravolt_api::AttributeSet &set : sets.value()->attributesets())
                *chunks[2].mutable_listattributesetdata()->add_attributesetdata() = set;
        }
    }
    for (const miravolt_api::DownloadOfflineStreamDataResult &chunk : chunks) {
        const meta::Completion<> stored = store::storeDownloadedDataInLocalDB.dispatch(chunk);
        co_await stored.wait();
    }
    step("prepared");
}

// The description a stashed state holds; "?" when it has none.
std::string storedDescription(const meta::RecordStatePtr &state)
{
    if (!state)
        return "?";
    const meta::LooseValue shown = state->objectRecord()["AssetDescription"];
    const auto *text = std::get_if<std::string>(&shown);
    return text ? *text : "?";
}

// Prints the committed stash row of each asset that has one.
void printRows(const std::vector<int> &ids)
{
    for (const int id : ids) {
        const meta::RecordStatePtr state = testing_support::runTask(
            store::recordStore().repository().checkout(assetKeyOf(id), store::stateReaders().object));
        if (state)
            say("row " + std::to_string(id) + " " + storedDescription(state));
    }
}

record::RecordController::Ptr openOffline(record::UiContext &context, int id)
{
    const record::RecordServiceWrapper service([](const meta::RecordKey &k, meta::Duration) {
        return std::make_unique<record::ObjectRecordModel>(k);
    });
    auto controller = record::RecordController::create(&context, assetKeyOf(id), service, &context);
    testing_support::waitFor([&] { return !controller->refreshing(); });
    if (!std::holds_alternative<std::string>(controller->recordData()["AssetDescription"])) {
        const meta::RecordStatePtr held = controller->currentState();
        const std::string why = held && held->result() && held->result()->isFailure()
                                    ? held->result()->error()->toString()
                                    : std::string("no failure");
        throw Failure("asset " + std::to_string(id) + " did not open from the offline copy: " + why);
    }
    return controller;
}

void passes(const std::string &tag)
{
    testing_support::FakeClock clock(QDateTime::currentDateTimeUtc());
    record::UiContext context;
    std::map<int, record::RecordController::Ptr> open;
    for (const int id : passAssetIds)
        open[id] = openOffline(context, id);
    step("opened");
    std::map<int, int> edits;
    const auto editOf = [&](int id) {
        const std::string value = tag + " r" + std::to_string(id) + " e" + std::to_string(++edits[id]);
        meta::FieldState description(controller_testing::assetField("AssetDescription"), open.at(id));
        description.performUpdate(meta::makeUpdate(controller_testing::text(value)));
        testing_support::processPendingEvents();
        say("edit " + std::to_string(id) + " " + value);
    };
    const std::vector<int> ids(passAssetIds.begin(), passAssetIds.end());
    for (int cycle = 1; cycle <= 3; ++cycle) {
        const std::string n = std::to_string(cycle);
        for (const int id : passAssetIds)
            editOf(id);
        step("edited-" + n);
        // The pass takes its snapshot and starts writing; asset 4 is edited and saved meanwhile.
        clock.advance(std::chrono::seconds(2));
        step("pass-" + n);
        editOf(4);
        const meta::RecordStatePtr saved = open.at(4)->currentState()->stashWorkingCopy();
        QCoro::Task<bool> saving = record::recordStoreAccess().writeRecordState(saved);
        if (!testing_support::runTask(std::move(saving)))
            throw Failure("the save of asset 4 was not written");
        say("committed 4 " + storedDescription(saved));
        printRows({4});
        step("saved-" + n);
        testing_support::waitFor([] { return store::recordStore().repository().idle(); });
        printRows(ids);
        step("passed-" + n);
    }
    for (auto &[id, controller] : open)
        controller->dispose();
}

void edit(const std::string &text)
{
    record::UiContext context;
    const record::RecordServiceWrapper service([](const meta::RecordKey &k, meta::Duration) {
        return std::make_unique<record::ObjectRecordModel>(k);
    });
    auto controller = record::RecordController::create(&context, assetKey(), service, &context);
    testing_support::waitFor([&] { return !controller->refreshing(); });
    if (!std::holds_alternative<std::string>(controller->recordData()["AssetDescription"]))
    {
        const meta::RecordStatePtr held = controller->currentState();
        const std::string why = held && held->result() && held->result()->isFailure()
                                    ? held->result()->error()->toString()
                                    : std::string("no failure");
        throw Failure("asset 3 did not open from the offline copy: " + why);
    }
    step("opened");

    meta::FieldState description(controller_testing::assetField("AssetDescription"), controller);
    description.performUpdate(meta::makeUpdate(controller_testing::text(text)));
    testing_support::processPendingEvents();
    step("edited");

    bool told = false;
    const api::InfoNotificationPoster previous = api::setInfoNotificationPoster(
        [&told](const api::InfoNotification &notification) {
            say("told " + notification.message.toStdString());
            told = told || notification.message == api::savedInStashMessage;
        });
    record::submitRecordCommand(controller, &context);
    testing_support::waitFor([&] { return told && !controller->isBusy(); });
    api::setInfoNotificationPoster(previous);
    step("told");
    controller->dispose();
}

QCoro::Task<void> listPending()
{
    store::RecordStore &records = store::recordStore();
    const std::vector<store::StashEntryInfo> entries = co_await records.index(true);
    for (const store::StashEntryInfo &entry : entries) {
        const meta::RecordStatePtr state =
            co_await records.repository().checkout(entry.recordKey, store::stateReaders().object);
        const std::string value = storedDescription(state);
        const bool marked = entry.opStatus == meta::StashItemOperationStatus::Submitting;
        say("pending " + entry.recordKey.storageKey() + " " + value + (marked ? " marked" : " unmarked") +
            (entry.isDataOffline.value_or(false) ? " offline" : " online"));
    }
}

void runSync()
{
    testing_support::runTask(listPending());
    step("listed");
    store::SyncTargets targets = store::setSyncTargets({});
    const auto submit = targets.submitObject;
    targets.submitObject = [submit](miravolt_api::ObjectKey key,
                                    meta::Record record) -> QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> {
        step("sending");
        QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> sending = submit(std::move(key), std::move(record));
        const meta::Result<miravolt_api::ChangeSetResult> answer = co_await std::move(sending);
        step(answer.isSuccess() ? "sent" : "refused");
        co_return answer;
    };
    store::setSyncTargets(targets);
    store::SyncManager::autoSubmitStashItems();
    testing_support::waitFor([] { return !store::SyncManager::running(); });
    const auto left = testing_support::runTask(store::recordStore().index(true));
    say("left " + std::to_string(left.size()));
    step("synced");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 5) {
        say("usage: offline_edit_driver <folder> prepare|edit|passes|sync <server> <token> [text]");
        return 2;
    }
    const std::string mode = argv[2];
    const bool offline = mode == "edit" || mode == "passes";
    platform::setApplicationDataFolder(QString::fromLocal8Bit(argv[1]));

    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore sessions(preferences);
    client_testing::FakePackageInfo package(QStringLiteral("4.5.12.3"));
    testing_support::FakeConnectivityService connectivity(
        offline ? std::vector<std::string>{"none"} : std::vector<std::string>{"wifi"});
    api::ScopedNetworkStatus network(connectivity);
    network.store().setNetworkAvailable(!offline);

    meta::setRecordErrorSender([](const meta::RecordKey &key, const meta::FailurePtr &error) {
        say("record error " + key.storageKey() + ": " + (error ? error->toString() : std::string()));
    });
    meta::setNotificationPoster([](const meta::UnknownErrorNotification &notification) {
        say("uncaught " + (notification.error ? notification.error->toString() : std::string()));
    });
    api::SessionDependencies::install({.offlineModeActive = [] { return api::offlineModeActive(); },
                                       .checkNetworkForClient = [] { return store::checkNetworkForClient(); }});
    // As the program installs them.
    record::installRecordStateReaders();
    record::installStoreOfflineData();
    record::installFieldServices();
    store::installStashHeaderName();
    record::installStashSyncTargets([](QObject *, meta::RecordKey) -> QCoro::Task<bool> { co_return false; });
    ReportingStoreAccess access(record::recordStoreAccess());
    record::installRecordStoreAccess(&access);

    int code = 0;
    try {
        testing_support::runTask(api::setSession.dispatch(sessionOn(argv[3], argv[4])).wait());
        if (api::offlineModeActive() != offline)
            throw Failure("offline mode is not as the mode needs it");
        meta::MetadataRegistry::setApplication(testing_support::runTask(meta::MetadataRegistry::load()));
        store::recordStore().refresh();
        step("started");
        if (mode == "prepare")
            testing_support::runTask(prepare());
        else if (mode == "edit" && argc > 5)
            edit(argv[5]);
        else if (mode == "passes" && argc > 5)
            passes(argv[5]);
        else if (mode == "sync")
            runSync();
        else
            throw Failure("unknown mode " + mode);
    } catch (const std::exception &error) {
        say(std::string("failure ") + error.what());
        code = 1;
    }
    record::installRecordStoreAccess(nullptr);
    meta::MetadataRegistry::setApplication(nullptr);
    return code;
}
