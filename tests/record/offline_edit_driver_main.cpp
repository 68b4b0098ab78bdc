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
//   offline_edit_driver <folder> command <server> <token> <notes>
//       network down: Tag as Inspected of asset 3 with the inspection notes <notes> sent
//       through the recording send ("step cmd-stashing"), which keeps it in the stash; "step
//       cmd-stashed" once its stash row is committed.
//   offline_edit_driver <folder> download <server> <token> <jobId> <chunk>
//       online: the download job's data fetched into the offline copy ("committed <number>
//       <rows>" as each chunk is committed, "done complete|incomplete" at the end). With
//       <chunk> above 0, once that chunk is committed a watcher kills the process as soon as
//       the database's rollback journal exists, inside a later chunk's check-in ("step
//       check-in-killed" just before).
//   offline_edit_driver <folder> inspect <server> <token>
//       prints "integrity <answer of PRAGMA integrity_check>", "entity <id> new|old" for each
//       asset of the offline copy (new: stored by a download, with its related lists; old: as
//       prepare stored it), "headers <count>" and the pending entries.
//   offline_edit_driver <folder> sync <server> <token>
//       prints the pending entries ("pending <key> <description> <marked>"; a command's
//       description is "command"), then sends them as the client does when the server is back
//       ("step sending"/"sent" around a change set, "step cmd-sending" before a stashed
//       command is sent again, "step cmd-clearing" once the server took it, before its stash
//       row is cleared, "step cmd-done <true|false>" after), and prints "left <count>".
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

#include "store/offline_check_in.h"
#include "store/offline_shared.h"
#include "store/record_store.h"
#include "store/sql_record_repository.h"
#include "store/sync_manager.h"

#include "commands/command_store.h"
#include "commands/record_command.h"
#include "commands/tag_asset_as_inspected_record_command.h"
#include "jobs/downloaded_data_fetch.h"
#include "record/command_form_state.h"
#include "record/command_state.h"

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
#include "miravolt_software/api_v4/relations.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_preference_store.h"
#include "support/fixture_session.h"
#include "support/kill_on_file.h"
#include "support/run_task.h"

#include "client_test_support.h"
#include "controller_test_support.h"

#include <QCoreApplication>

#include <algorithm>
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

// The application's command store, telling the clear of a command the server has taken.
class ReportingCommandStore final : public commands::CommandStore {
public:
    explicit ReportingCommandStore(commands::CommandStore &inner) : m_inner(inner) {}

    void setRecordTitle(const meta::RecordKey &key, const std::string &title) override
    {
        m_inner.setRecordTitle(key, title);
    }
    void setRecordState(meta::RecordStatePtr state) override { m_inner.setRecordState(std::move(state)); }
    QCoro::Task<void> writeRecordState(meta::RecordStatePtr state) override
    {
        return m_inner.writeRecordState(std::move(state));
    }
    QCoro::Task<void> clearRecordState(meta::RecordKey key) override
    {
        step("cmd-clearing");
        return m_inner.clearRecordState(std::move(key));
    }
    void forgetPinned(const meta::RecordKey &key) override { m_inner.forgetPinned(key); }
    void markRecordStateAsDeleted(const meta::RecordKey &key) override { m_inner.markRecordStateAsDeleted(key); }
    QCoro::Task<StatePtr> load(meta::RecordKey key) override { return m_inner.load(std::move(key)); }
    QCoro::Task<StatePtr> loadForCommandFromStash(meta::RecordKey key) override
    {
        return m_inner.loadForCommandFromStash(std::move(key));
    }
    QCoro::Task<std::optional<meta::StashItemStatus>> getStatus(meta::RecordKey key) override
    {
        return m_inner.getStatus(std::move(key));
    }
    QCoro::Task<std::optional<miravolt_api::RelateCommand>> getRelatedStashItemData(std::string typeParameter,
                                                                                  miravolt_api::ObjectKey object) override
    {
        return m_inner.getRelatedStashItemData(std::move(typeParameter), std::move(object));
    }
    QCoro::Task<std::vector<store::StashEntryInfo>> index() override { return m_inner.index(); }

private:
    commands::CommandStore &m_inner;
};

// The key of the stashed Tag as Inspected of asset 3.
meta::RecordKey taggingKey()
{
    return meta::RecordKey(meta::RecordType::Command, assetKey().objectKey(), std::nullopt, std::nullopt,
                           "tag_asset_as_inspected");
}

void tagOffline(const std::string &notes)
{
    // The store's stash pass comes its delay (2 s) after the send: the clock is moved on to it,
    // as the passes do, instead of every round waiting it out in real time.
    testing_support::FakeClock clock(QDateTime::currentDateTimeUtc());
    miravolt_api::TagAsInspectedCommand tagging;
    tagging.add_assetids(assetId);
    tagging.mutable_inspection()->set_inspectionnotes(notes);
    const commands::FormState form(taggingKey(), std::make_shared<const miravolt_api::TagAsInspectedCommand>(tagging));
    const commands::RecordCommandPtr command = commands::newTagAssetAsInspectedRecordCommand();
    step("cmd-stashing");
    const commands::SendResult sent = testing_support::runTask(command->sendCommand(form));
    if (sent.isFailure())
        throw Failure("the offline send failed: " + sent.error()->toString());
    // The send only dispatches the working copy to the store; its stash pass writes the row.
    bool stashed = false;
    for (int pass = 0; pass < 200 && !stashed; ++pass) {
        testing_support::processPendingEvents();
        clock.advance(std::chrono::seconds(2));
        testing_support::waitFor([] { return !store::RecordStore::instance().stashPending(); });
        const auto entries = testing_support::runTask(store::recordStore().index(true));
        stashed = std::any_of(entries.begin(), entries.end(), [](const store::StashEntryInfo &entry) {
            return entry.recordKey == taggingKey() && entry.isDataOffline.value_or(false);
        });
    }
    if (!stashed)
        throw Failure("the command is not in the stash");
    step("cmd-stashed");
}

// The stashed command of `key` sent again, as the command routes do for the sync.
QCoro::Task<bool> resendCommand(QObject *, meta::RecordKey key)
{
    if (key.typeParameter() != "tag_asset_as_inspected")
        co_return false;
    step("cmd-sending");
    const commands::RecordCommandPtr command = commands::newTagAssetAsInspectedRecordCommand();
    QCoro::Task<std::optional<bool>> sending = command->runRestoredCommandFromStashList(key);
    const std::optional<bool> sent = co_await std::move(sending);
    step(std::string("cmd-done ") + (sent.value_or(false) ? "true" : "false"));
    co_return sent.value_or(false);
}

void download(const QString &folder, const std::string &jobId, int armAfter)
{
    const std::string journal =
        (folder + QLatin1Char('/') + QString::fromStdString(store::currentDatabaseFileName()) + QStringLiteral("-journal"))
            .toStdString();
    // Armed once the chunk is committed (the journal of its transaction is gone by then): the
    // next transaction's journal kills.
    QObject::connect(&jobs::downloadFetches(), &jobs::DownloadFetches::chunkStored, QCoreApplication::instance(),
                     [armAfter, journal](const QString &, int number, int rows) {
                         say("committed " + std::to_string(number) + " " + std::to_string(rows));
                         if (number == armAfter)
                             testing_support::killWhenFileAppears(journal, [] { say("step check-in-killed"); });
                     });
    miravolt_api::JobState state;
    state.mutable_job_key()->set_job_id(jobId);
    state.mutable_job_key()->set_job_type(miravolt_api::JobType_DownloadOfflineData);
    state.mutable_progress()->set_status(miravolt_api::JobStatus_SyncPending);
    testing_support::runTask(jobs::startToFetchDownloadedData(state), std::chrono::seconds(120));
    say(std::string("done ") + (jobs::downloadFetches().isIncomplete(jobId) ? "incomplete" : "complete"));
}

std::vector<store::SqlRow> query(store::SqlRecordRepository &repository, const std::string &sql)
{
    auto rows = std::make_shared<std::vector<store::SqlRow>>();
    const store::SqliteWorker::Job job = [rows, sql](std::unique_ptr<store::SqliteConnection> &connection) {
        *rows = connection->query(sql);
    };
    testing_support::runTask(repository.database().run(job));
    return *rows;
}

QCoro::Task<void> listPending();

void inspect()
{
    store::SqlRecordRepository repository(store::currentDatabaseFileName());
    testing_support::runTask(repository.init());
    for (const store::SqlRow &row : query(repository, "PRAGMA integrity_check"))
        say("integrity " + store::sqlText(row.begin()->second).value_or("?"));
    // The keys are numbered JSON texts; the id is read from the entity itself.
    for (const store::SqlRow &row :
         query(repository, "SELECT object_details_state AS entity, related_action_list_result_state AS related "
                           "FROM object_data WHERE object_type = 'Asset'")) {
        miravolt_api::AssetEntity asset = store::decodeStored<miravolt_api::AssetEntity>(row.at("entity"), "asset");
        const std::string related = store::sqlText(row.at("related")).value_or("{}");
        say("entity " + std::to_string(asset.assetid()) + (related == "{}" ? " old" : " new"));
    }
    for (const store::SqlRow &row : query(repository, "SELECT count(*) AS n FROM object_header_list_data"))
        say("headers " + std::to_string(store::sqlInteger(row.at("n")).value_or(-1)));
    testing_support::runTask(repository.database().close());
    testing_support::runTask(listPending());
}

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
    // The save goes on in the store (its stash pass checks the copy in): the driver ends after
    // it, as the passes do, so that no store thread answers into an event loop that has gone.
    testing_support::waitFor([] { return store::recordStore().repository().idle(); });
}

QCoro::Task<void> listPending()
{
    store::RecordStore &records = store::recordStore();
    const std::vector<store::StashEntryInfo> entries = co_await records.index(true);
    for (const store::StashEntryInfo &entry : entries) {
        std::string value = "command";
        if (entry.recordKey.type() == meta::RecordType::Object) {
            const meta::RecordStatePtr state =
                co_await records.repository().checkout(entry.recordKey, store::stateReaders().object);
            value = storedDescription(state);
        }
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
        say("usage: offline_edit_driver <folder> prepare|edit|passes|command|download|inspect|sync <server> <token> [text]");
        return 2;
    }
    const std::string mode = argv[2];
    const bool offline = mode == "edit" || mode == "passes" || mode == "command";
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
    record::installStashSyncTargets(resendCommand);
    ReportingStoreAccess access(record::recordStoreAccess());
    record::installRecordStoreAccess(&access);
    ReportingCommandStore commandAccess(commands::commandStore());
    commands::installCommandStore(&commandAccess);
    store::setContextObjectType([](const std::string &context) {
        return context == "Assets" ? miravolt_api::ObjectType_Asset : miravolt_api::ObjectType_None;
    });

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
        else if (mode == "command" && argc > 5)
            tagOffline(argv[5]);
        else if (mode == "download" && argc > 6)
            download(QString::fromLocal8Bit(argv[1]), argv[5], std::atoi(argv[6]));
        else if (mode == "inspect")
            inspect();
        else
            throw Failure("unknown mode " + mode);
    } catch (const std::exception &error) {
        say(std::string("failure ") + error.what());
        code = 1;
    }
    commands::installCommandStore(nullptr);
    record::installRecordStoreAccess(nullptr);
    meta::MetadataRegistry::setApplication(nullptr);
    return code;
}
