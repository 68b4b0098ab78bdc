// Record controllers over the application's record store: with several records open, the
// stash pass racing a save never puts an older copy over the saved one, and a stashed edit
// that no longer reads is kept, and told, when its record is opened.

#include "record/record_controller.h"

#include "record/state_readers.h"

#include "meta/records/field_state.h"
#include "store/record_store.h"
#include "store/sqlite_connection.h"

#include "support/fake_clock.h"
#include "support/gated_stash_repository.h"
#include "support/temp_app_data.h"

#include "controller_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace controller_testing;
using meta::StashItemStatus;
using record::ObjectRecordState;
using record::RecordController;
using testing_support::processPendingEvents;
using testing_support::runTask;
using namespace std::chrono_literals;

namespace {

meta::RecordKey keptAssetKey(int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}));
}

// Reads a stored row the way a reload does, through fromJson, and returns the description with the
// pending change applied. A null value gives an empty string, so it fails the comparisons below
// instead of being dereferenced.
std::string keptDescription(const nlohmann::ordered_json &row)
{
    const meta::RecordStatePtr state = ObjectRecordState::fromJson(row);
    const meta::ValuePtr value = state->objectRecord().currentValue("AssetDescription");
    return value ? value->formattedValue() : "";
}

// Swaps the process-wide readers, error senders and command registry provider for its own and
// keeps the earlier ones to put back. Errors are gathered as "storage key: message" strings, so a
// test can check both what was told and that nothing was.
class StashKeepingTest : public ::testing::Test {
protected:
    StashKeepingTest()
    {
        // Setting empty readers first hands back the ones in force. Installing first would save
        // the record readers as the previous ones and then clear them.
        m_previousReaders = store::setStateReaders({});
        record::installRecordStateReaders();
        const auto recordError = [this](const meta::RecordKey &key, const meta::FailurePtr &error) {
            errors.push_back(key.storageKey() + ": " + error->message().value_or(""));
        };
        m_previousSender = meta::setRecordErrorSender(recordError);
        m_previousShown = meta::setAlwaysShownRecordErrorSender([this](const meta::RecordKey &key, const meta::FailurePtr &error) {
            shownErrors.push_back(key.storageKey() + ": " + error->message().value_or(""));
        });
        m_previousCommands = record::setFieldCommandRegistryProvider({});
    }
    ~StashKeepingTest() override
    {
        // Controllers are disposed before the store closes and before the hooks change back. The
        // senders capture this, so they have to be replaced before the vectors they push into are
        // destroyed.
        for (const RecordController::Ptr &controller : controllers)
            controller->dispose();
        records.reset();
        meta::setRecordErrorSender(std::move(m_previousSender));
        meta::setAlwaysShownRecordErrorSender(std::move(m_previousShown));
        store::setStateReaders(m_previousReaders);
        record::setFieldCommandRegistryProvider(std::move(m_previousCommands));
    }

    record::RecordServiceWrapper service()
    {
        // Captures the shared pointer, not the fixture, so the models keep control alive and share
        // the one ModelControl.
        return record::RecordServiceWrapper([c = control](const meta::RecordKey &key, meta::Duration) {
            return std::make_unique<FakeModel>(key, c);
        });
    }
    RecordController::Ptr open(const meta::RecordKey &key)
    {
        auto controller = RecordController::create(&context, key, service(), &context);
        controllers.push_back(controller);
        // Returns once the first load has ended and its queued events are delivered, so an edit
        // made next does not race the load.
        testing_support::waitFor([&] { return !controller->refreshing(); });
        processPendingEvents();
        return controller;
    }
    static void edit(const RecordController::Ptr &controller, const std::string &description)
    {
        meta::FieldState field(assetField("AssetDescription"), controller);
        field.performUpdate(meta::makeUpdate(text(description)));
        processPendingEvents();
    }
    store::RecordStore &recordStore()
    {
        // The store is opened on first use, which lets a test put its gated stash in place
        // beforehand.
        if (!records)
            records.emplace("records.db");
        return records->store();
    }

    testing_support::TempAppData appData;
    testing_support::FakeClock clock;
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    record::UiContext context;
    std::shared_ptr<ModelControl> control = std::make_shared<ModelControl>();
    std::optional<store::ScopedRecordStore> records;
    std::vector<RecordController::Ptr> controllers;
    std::vector<std::string> errors;
    std::vector<std::string> shownErrors;

private:
    store::StateReaders m_previousReaders;
    meta::RecordErrorSender m_previousSender;
    record::FieldCommandRegistryProvider m_previousCommands;
    meta::RecordErrorSender m_previousShown;
};

// Two records open and edited; the stash pass writes their copies one after another, and the
// second record is saved while the pass waits on the first: the saved copy stays.
TEST_F(StashKeepingTest, ADelayedStashWriteNeverReplacesANewerSavedCopy)
{
    // Has to exist before recordStore() first builds the store; gated.last() then gives the
    // repository to hold back.
    testing_support::ScopedGatedStash gated;
    runTask(recordStore().repository().init());
    testing_support::GatedStashRepository &stash = gated.last();
    const RecordController::Ptr first = open(keptAssetKey(3));
    const RecordController::Ptr second = open(keptAssetKey(4));
    edit(first, "First, edited");
    edit(second, "Second, edited");

    // The pass takes this gate from the list and waits on it; completing the local handle further
    // down lets the pass go on.
    meta::Completion<> gate;
    stash.gates.push_back(gate);
    clock.advance(2000ms);
    ASSERT_TRUE(stash.gates.empty()) << "the pass waits at the first record's check-in";
    // This edit comes after the pass began, so the pass may hold "Second, edited" while the save
    // below carries "Second, edited again".
    edit(second, "Second, edited again");
    // Started but not awaited, since the gate is still closed: if the save queues behind the held
    // write, waiting here would never end.
    auto saved = testing_support::startTask(
        record::recordStoreAccess().writeRecordState(second->currentState()->stashWorkingCopy()));
    processPendingEvents();
    gate.complete();
    processPendingEvents();
    ASSERT_TRUE(saved.isDone());
    EXPECT_TRUE(saved.value()) << "the save was written";
    EXPECT_EQ(keptDescription(stash.rows.at(keptAssetKey(4).storageKey())), "Second, edited again")
        << "the pass did not put its older copy over the save";
    EXPECT_EQ(keptDescription(stash.rows.at(keptAssetKey(3).storageKey())), "First, edited");

    // The next pass writes both records' newest copies.
    edit(first, "First, edited again");
    clock.advance(2000ms);
    processPendingEvents();
    EXPECT_EQ(keptDescription(stash.rows.at(keptAssetKey(3).storageKey())), "First, edited again");
    EXPECT_EQ(keptDescription(stash.rows.at(keptAssetKey(4).storageKey())), "Second, edited again");
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A stash row whose JSON no longer reads survives opening its record: the record opens as the
// server has it, the page is told, and the stash pass leaves the row as it is.
TEST_F(StashKeepingTest, AStashedEditThatDoesNotReadSurvivesOpeningTheRecord)
{
    const meta::RecordKey key = keptAssetKey(3);
    meta::Record edited = serverRecord(key).updated({{"AssetDescription", meta::makeUpdate(text("Offline edit"))}});
    runTask(recordStore().repository().checkin(std::make_shared<const ObjectRecordState>(
        meta::RecordStateFields{.i = 4, .status = StashItemStatus::SavedModifiedForLater}, edited)));
    const std::string path = QDir(appData.path()).filePath(QStringLiteral("records.db")).toStdString();
    // Breaks off after the recordKey name, so the text is not valid JSON at all, rather than valid
    // JSON with a member missing.
    const std::string damaged = R"({"i": 4, "record": {"recordKey": )";
    // A fresh connection on each call reads what the database file holds. No row gives nullopt,
    // which does not equal the damaged text, so a deleted row fails the checks too.
    const auto rowState = [&path] {
        store::SqliteConnection connection(path);
        const auto rows = connection.query("SELECT state FROM stash_item");
        return rows.empty() ? std::optional<std::string>() : store::sqlText(rows.front().at("state"));
    };
    // Has no WHERE clause, which is enough because the test has stored one row.
    store::SqliteConnection(path).change("UPDATE stash_item SET state = ?", {damaged});

    const RecordController::Ptr controller = open(key);
    EXPECT_EQ(std::get<std::string>(controller->recordData()["AssetDescription"]), "Pump") << "the server's copy";
    EXPECT_EQ(rowState(), damaged) << "the load did not check the server's copy in over the row";
    ASSERT_EQ(shownErrors.size(), 1u);
    EXPECT_EQ(shownErrors[0], key.storageKey() + ": " + record::unreadableStashedEditText);

    edit(controller, "Edited on the page");
    clock.advance(2000ms);
    // The edit and the 2000 ms step give the stash pass something to write. Waiting for idle lets
    // a wrong write finish before the row is read.
    testing_support::waitFor([&] { return recordStore().repository().idle(); });
    EXPECT_EQ(rowState(), damaged) << "nor did the stash pass";
}

} // namespace
