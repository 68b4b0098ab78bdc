// The troubleshooting page's rules without a display: the table over a session and the
// program arguments, and the two repairs over a real settings store and a real SQLite file
// in a temporary application data folder.
#include "admin/troubleshooting_rules.h"

#include "api/session/session_model.h"
#include "api/session/session_parameters.h"
#include "meta/keys/object_key.h"
#include "meta/settings/settings_catalogue.h"
#include "record/command_state.h"
#include "record/state_readers.h"
#include "store/record_store.h"
#include "store/sql_database.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "../meta/settings/settings_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace troubleshooting_test {

using testing_support::runTask;

// Checks the table as a plain function of its inputs, and the repairs by their effect on stored
// data. The repairs' fixture seeds two things, one device setting and one stashed command; a test
// runs a repair and reads both back, which shows what the repair touched and what it left. Store
// calls are tasks that runTask finishes before going on, while settings changes are read only
// after the pending events are processed. The last test swaps the file remover to make a clear
// fail.
TEST(TroubleShootingRulesTest, TheTableListsTheFoldersArgumentsAndHostsInOrder)
{
    const api::SessionInfo info(QUrl("https://services.test/api"), QUrl("https://signin.test"), "device-1");
    const api::SessionModel session(api::SessionModel::Fields{
        .sessionParameters = api::SessionParameters(info, QStringLiteral("pw")),
        .servicesSession = api::MiravoltServicesSession(info),
    });
    // The application and downloads folders are left unset: their rows stay in the table with an
    // empty value, so the later rows keep their positions.
    const admin::TroubleShootingFolders folders{.data = "/d", .documents = "/docs", .temporary = "/tmp/x"};
    const std::vector<std::pair<QString, QString>> expected{
        {"Data", "/d"},
        {"Documents", "/docs"},
        {"Application", ""},
        {"Temporary", "/tmp/x"},
        {"Downloads", ""},
        {"Program Arguments", "--offline;-v"},
        {"Auth Host", "https://signin.test"},
        {"Services Host", "https://services.test/api"},
    };
    EXPECT_EQ(admin::troubleShootingRows(folders, {"--offline", "-v"}, session), expected);
    // Row 5 holds the program arguments joined with ";": "--offline" and "-v" give "--offline;-v",
    // and an empty list gives an empty text.
    EXPECT_EQ(admin::troubleShootingRows(folders, {}, session)[5].second, "") << "a start without arguments";
    // Linux names no library folder.
    EXPECT_FALSE(admin::platformTroubleShootingFolders().application.has_value());
}

class TroubleShootingRepairsTest : public settings_testing::SettingsFixture {
protected:
    // Setting empty readers is how the previous ones are obtained, because the setter returns what
    // it replaced. The body then installs the record readers before anything is written to the
    // store.
    TroubleShootingRepairsTest() : m_previousReaders(store::setStateReaders({}))
    {
        record::installRecordStateReaders();
        runTask(records.store().repository().init());
        meta::setSetting.dispatch(meta::enableHiddenFeatures()->updateAny(true));
        testing_support::processPendingEvents();
        // The key names a command on an existing asset, so the stash entry stands for unsaved work
        // on asset 4.
        const meta::RecordKey key(meta::RecordType::Command,
                                  meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 4}), std::nullopt,
                                  std::nullopt, "delete_object");
        runTask(records.store().repository().checkin(std::make_shared<const record::CommandRecordState>(
            2, key, meta::StashItemStatus::SavedModifiedForLater, record::CommandRecordFormState::fresh(key))));
    }
    // Gives back the readers that were in place before the fixture, so that other tests don't run
    // with these.
    ~TroubleShootingRepairsTest() override { store::setStateReaders(m_previousReaders); }

    std::size_t stashed() { return runTask(records.store().repository().index()).size(); }
    // A setting without a value reads as false, so a restored default looks the same whether it
    // was removed or set to false.
    static bool hiddenFeatures() { return meta::getSetting(meta::enableHiddenFeatures).value_or(false); }

    testing_support::TempAppData appData;
    // Declared after the data folder, because the database file lies in it: the folder exists
    // before the store opens and outlives it.
    store::ScopedRecordStore records{"records.db"};

private:
    store::StateReaders m_previousReaders;
};

TEST_F(TroubleShootingRepairsTest, RestoringTheDefaultsActsOnTheSettingsAloneAndClearingOnTheStashAlone)
{
    ASSERT_TRUE(hiddenFeatures());
    ASSERT_EQ(stashed(), 1u);
    admin::restoreDeviceDefaults();
    testing_support::processPendingEvents();
    EXPECT_FALSE(hiddenFeatures());
    EXPECT_EQ(stashed(), 1u) << "the unsaved work stays";

    // The restore has just turned the setting off. It has to be on again, or the last check could
    // not show that clearing leaves it alone.
    meta::setSetting.dispatch(meta::enableHiddenFeatures()->updateAny(true));
    testing_support::processPendingEvents();
    const QString file = QDir(appData.path()).filePath("records.db");
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // A null failure means success, so the message is read only when there is one.
    const meta::FailurePtr failure = runTask(admin::clearUnsavedWorkAndDownloadedFiles());
    testing_support::processPendingEvents();
    EXPECT_FALSE(failure) << failure->toString();
    EXPECT_EQ(stashed(), 0u);
    EXPECT_TRUE(QFileInfo::exists(file)) << "an empty database of the current schema in its place";
    EXPECT_TRUE(hiddenFeatures()) << "the device settings stay";
}

TEST_F(TroubleShootingRepairsTest, AClearThatCannotRemoveTheDatabaseAnswersItsFailure)
{
    // This remover deletes nothing. It answers true for a file unless the name ends in "-journal",
    // where it answers false, so the clear meets a removal that fails.
    store::FileRemover previous =
        store::setFileRemover([](const QString &file) { return !file.endsWith("-journal"); });
    // Creates an empty journal beside the database, so that there is a file for the remover to
    // refuse.
    QFile(QDir(appData.path()).filePath("records.db-journal")).open(QIODevice::WriteOnly);
    const meta::FailurePtr failure = runTask(admin::clearUnsavedWorkAndDownloadedFiles());
    // Put back before the assertions: a failing ASSERT leaves the test at once, and later tests
    // would then run with the refusing remover.
    store::setFileRemover(previous);
    testing_support::processPendingEvents();
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->toString().find("records.db"), std::string::npos) << failure->toString();
}

} // namespace troubleshooting_test
