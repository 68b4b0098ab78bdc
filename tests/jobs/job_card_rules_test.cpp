// The import jobs' client states and the job cards' rules, without a server: the kinds that
// make builds, the derived progress, success and title (run in a zone east and one west of UTC),
// the error file's name inside its folder, and what each card shows and does.

#include "jobs/download_offline_job_state.h"
#include "jobs/import_job_state.h"
#include "jobs/job_card_rules.h"

#include <QDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using jobs::ImportJobState;
using jobs::JobCardIcon;

// 2024-03-01T23:30:00Z and 2024-03-02T01:05:09Z: late enough that the local date differs.
constexpr std::int64_t kCreated = 1709335800;
// The second time lies 5709 seconds after the first and crosses midnight in UTC. In Sydney both
// fall on 2 March and in New York both on 1 March, so a title written in UTC would show a wrong
// date for one of the two times in either zone.
constexpr std::int64_t kUpdated = 1709341509;

// Builds the smallest job state the tests share: key, creator, creation time, title and total
// work. Status, work done, last update and result stay unset, so a test adds just what its case is
// about.
miravolt_api::JobState importState(miravolt_api::JobType type, const std::string &jobId = "42")
{
    miravolt_api::JobState state;
    state.mutable_job_key()->set_job_id(jobId);
    state.mutable_job_key()->set_job_type(type);
    state.mutable_creation_details()->set_created_by("JDOE");
    state.mutable_creation_details()->mutable_created()->set_seconds(kCreated);
    state.mutable_progress()->set_title("Asset import");
    // With a total of 1 the work done is itself the fraction, which is why a later row can set
    // 0.12345 and expect 12.3%.
    state.mutable_progress()->set_total_work(1);
    return state;
}

// The job type is the same for every csv import; the import type string tells them apart, and the
// expected icon depends on it.
miravolt_api::JobState csvState(const std::string &importType, const std::string &userFilename, const std::string &jobId = "42")
{
    miravolt_api::JobState state = importState(miravolt_api::JobType_CsvImport, jobId);
    state.mutable_creation_details()->mutable_csv_import()->set_import_type(importType);
    state.mutable_creation_details()->mutable_csv_import()->set_user_filename(userFilename);
    return state;
}

// Changes the given state in place. Calling the mutable accessors is what makes the result and its
// error present in the message, so a state that must count as free of errors may not pass through
// here at all.
void failWith(miravolt_api::JobState &state, const std::string &text)
{
    state.mutable_result()->mutable_error()->mutable_error()->set_value(text);
}

// Sets the kind and the object type and leaves the remaining members at their defaults, because
// the tests compare whole icons.
JobCardIcon objectTypeIcon(miravolt_api::ObjectType type)
{
    JobCardIcon icon;
    icon.kind = JobCardIcon::Kind::ObjectType;
    icon.objectType = type;
    return icon;
}

// Each row pairs a wire state with the import type, file name and icon that make must derive from
// it. A csv import reports the import type it carries, while the other kinds report a fixed name
// that need not match the enum, as ImportDocuments gives "ImportDocument".
TEST(ImportJobStateTest, MakeGivesEachImportKindAndRefusesAnyOtherJob)
{
    // The geopackage's file name sits in its own part of the creation details, not in the csv
    // part, so csvState cannot build this row.
    miravolt_api::JobState geoPackage = importState(miravolt_api::JobType_GeoPackageImport);
    geoPackage.mutable_creation_details()->mutable_geopackage_import()->set_user_filename("network.gpkg");
    JobCardIcon picture;
    picture.kind = JobCardIcon::Kind::Image;
    picture.image = "images/icons/geopackage_icon.png";
    JobCardIcon feather;
    feather.kind = JobCardIcon::Kind::Glyph;
    feather.glyph = 0xF52D;
    struct Case {
        miravolt_api::JobState state;
        const char *importType;
        const char *userFilename;
        JobCardIcon icon;
    };
    // Contractor and ImportDocuments expect a default-constructed icon: being accepted as an
    // import does not mean that a kind has an icon of its own.
    for (const Case &c : std::vector<Case>{
             {csvState("Defect", "defects.csv"), "Defect", "defects.csv", objectTypeIcon(miravolt_api::ObjectType_Defect)},
             {csvState("LogBook", "log.csv"), "LogBook", "log.csv", objectTypeIcon(miravolt_api::ObjectType_LogBook)},
             {csvState("Contractor", "c.csv"), "Contractor", "c.csv", JobCardIcon{}},
             {geoPackage, "GeoPackageImport", "network.gpkg", picture},
             {importState(miravolt_api::JobType_GeoUpdate), "GeoUpdate", "", feather},
             {importState(miravolt_api::JobType_RetireAssets), "RetireAssets", "", objectTypeIcon(miravolt_api::ObjectType_Asset)},
             {importState(miravolt_api::JobType_ImportDocuments), "ImportDocument", "", JobCardIcon{}}}) {
        const auto state = ImportJobState::make(c.state);
        EXPECT_EQ(state->importType(), c.importType);
        EXPECT_EQ(state->userFilename(), c.userFilename) << c.importType;
        EXPECT_EQ(state->objectTypeIcon(), c.icon) << c.importType;
    }
    // An offline download is a valid job, but it has its own state class, so make must refuse it
    // here just as it refuses an unknown type.
    for (const miravolt_api::JobType other : {miravolt_api::JobType_DownloadOfflineData, miravolt_api::JobType_Unknown}) {
        // The exception is caught by hand so that its text can be checked too. If make returns,
        // ADD_FAILURE reports it and the loop goes on to the next type; an exception of another
        // class would leave the test body and fail it.
        try {
            ImportJobState::make(importState(other));
            ADD_FAILURE() << "job type " << int(other) << " is no import";
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), "unsupported");
        }
    }
}

// The local time of `seconds` in the zone the run is given (TZ).
std::string local(std::int64_t seconds)
{
    // When TZ is unset this gives an empty array, neither named zone matches, and the last return
    // answers.
    const QByteArray zone = qgetenv("TZ");
    // The expected texts are written out so that they do not rest on the conversion under test.
    // Sydney is 11 hours ahead in March, so 23:30 UTC becomes 10:30 the next day. Any argument
    // other than kCreated gets the text for kUpdated, so a third time would need its own branch.
    if (zone == "Australia/Sydney")
        return seconds == kCreated ? "02/03/2024 10:30:00" : "02/03/2024 12:05:09";
    // New York is 5 hours behind on these dates, so 01:05:09 UTC on 2 March becomes 20:05:09 on 1
    // March.
    if (zone == "America/New_York")
        return seconds == kCreated ? "01/03/2024 18:30:00" : "01/03/2024 20:05:09";
    // In other zones the expectation comes from Qt's own conversion, which checks the layout but
    // is weaker evidence for the hour than the written texts above.
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString("dd/MM/yyyy HH:mm:ss").toStdString();
}

// Success needs full work, the description "Good Batch" and no error: 1 of 1 with "Rows pending"
// has progress 1.0 but has neither succeeded nor ended. An error ends the job and puts its
// progress at 0 even with all work done. A total of 0 gives progress 0 instead of a division by
// zero.
TEST(ImportJobStateTest, ProgressSuccessAndTitleFollowTheJobsState)
{
    struct Case {
        double workDone, totalWork;
        const char *description;
        const char *error;
        bool lastUpdated;
        double progress;
        bool succeeded, ended;
        std::string started;
    };
    const std::string started = "Started: " + local(kCreated);
    for (const Case &c : std::vector<Case>{
             {1, 1, "Good Batch", nullptr, true, 1.0, true, true, started + "\nCompleted: " + local(kUpdated)},
             {1, 1, "Rows pending", nullptr, true, 1.0, false, false, started + "\nLast Updated: " + local(kUpdated)},
             {5, 0, "Good Batch", nullptr, false, 0.0, false, false, started},
             {0.5, 1, "Good Batch", nullptr, false, 0.5, false, false, started},
             {1, 1, "Good Batch", "Broken", true, 0.0, false, true, started + "\nLast Updated: " + local(kUpdated)}}) {
        miravolt_api::JobState wire = csvState("Asset", "assets.csv");
        wire.mutable_progress()->set_work_done(c.workDone);
        wire.mutable_progress()->set_total_work(c.totalWork);
        wire.mutable_progress()->set_status_description(c.description);
        // Without a last update the title has no second time line. With one, the line reads
        // "Completed" for a success and "Last Updated" otherwise, also for a job that ended with
        // an error.
        if (c.lastUpdated)
            wire.mutable_progress()->mutable_last_updated()->set_seconds(kUpdated);
        if (c.error)
            failWith(wire, c.error);
        const auto state = ImportJobState::make(wire);
        const std::string label = std::to_string(c.workDone) + "/" + std::to_string(c.totalWork) + " " + c.description;
        EXPECT_DOUBLE_EQ(state->totalProgress(), c.progress) << label;
        EXPECT_EQ(state->succeeded(), c.succeeded) << label;
        EXPECT_EQ(state->hasEnded(), c.ended) << label;
        // The title is built from the job's title and creator, then the time lines, then the
        // user's file name, each on its own line.
        EXPECT_EQ(state->title(), "Asset import by JDOE\n" + c.started + "\nassets.csv") << label;
    }
    // The line break before the file name stays even when the kind has none, so the title ends
    // with it.
    const auto retire = ImportJobState::make(importState(miravolt_api::JobType_RetireAssets));
    EXPECT_EQ(retire->title(), "Asset import by JDOE\n" + started + "\n") << "a kind without a user file name";
}

// The name is made of the user's file name, a hyphen, the job id and ".errors.csv". Both parts
// come from the job's state, so both must be cleaned before they become part of a path.
TEST(ImportJobStateTest, TheErrorFileNeedsTheSentenceAndLiesInsideItsFolder)
{
    const QString folder = jobs::importErrorSummaryDirectory();
    EXPECT_EQ(folder, QDir(QDir::tempPath()).filePath("Miravolt/Import errors"));
    struct Case {
        miravolt_api::JobState state;
        const char *name;
    };
    // Slashes, backslashes and colons each become an underscore, so "C:\x.csv" with job id "../7"
    // gives "C__x.csv-.._7.errors.csv". Dots inside a longer name stay, but a name that is just
    // ".." is replaced by a single underscore.
    for (const Case &c : std::vector<Case>{{csvState("Asset", "assets.csv"), "assets.csv-42.errors.csv"},
             {importState(miravolt_api::JobType_RetireAssets), "-42.errors.csv"},
             {csvState("Asset", "../../home/me/.bashrc"), ".._.._home_me_.bashrc-42.errors.csv"},
             {csvState("Asset", ".."), "_-42.errors.csv"},
             {csvState("Asset", "C:\\x.csv", "../7"), "C__x.csv-.._7.errors.csv"}}) {
        const auto state = ImportJobState::make(c.state);
        EXPECT_EQ(state->errorFilename(), QDir(folder).filePath(c.name)) << c.name;
        // Checks the rule itself apart from the exact spelling: whatever the name or id holds, the
        // path may not leave the folder.
        EXPECT_TRUE(jobs::liesInside(state->errorFilename(), folder)) << c.name;
    }
    // The sentence follows other text here, so it has to be found within the message rather than
    // equal it. An error without it means that there is no file to offer.
    miravolt_api::JobState marked = csvState("Asset", "assets.csv");
    failWith(marked, "3 rows were rejected. Use the 'Output to CSV' task to see the errors");
    miravolt_api::JobState unmarked = csvState("Asset", "assets.csv");
    failWith(unmarked, "The file has no AssetID column");
    EXPECT_TRUE(ImportJobState::make(marked)->hasErrorFile());
    EXPECT_FALSE(ImportJobState::make(unmarked)->hasErrorFile());
    EXPECT_FALSE(ImportJobState::make(csvState("Asset", "assets.csv"))->hasErrorFile()) << "no error";
}

TEST(JobCardRulesTest, StatusNameColoursAndLabelByKindAndStatus)
{
    using jobs::CardColour;
    using jobs::JobCardKind;
    // One row describes one card: the first four members build the job, the others are what the
    // card must show for it.
    struct Case {
        miravolt_api::JobType type;
        miravolt_api::JobStatus status;
        double workDone;
        const char *error;
        const char *statusName;
        CardColour background, value;
        jobs::ProgressLabel label;
        bool prepareImport;
    };
    using S = miravolt_api::JobStatus;
    const auto csv = miravolt_api::JobType_CsvImport;
    const auto gpkg = miravolt_api::JobType_GeoPackageImport;
    const auto download = miravolt_api::JobType_DownloadOfflineData;
    // Imports keep the green value colour even with an error; a download turns red accent on an
    // error and deep orange when interrupted. Preparing an import is offered just for a paused
    // geopackage, not for a paused csv or a geopackage being processed. The two sync statuses show
    // a text in place of the percentage, though the work is at 1.
    for (const Case &c : std::vector<Case>{
             {gpkg, S::JobStatus_Paused, 0, nullptr, "Paused", CardColour::OrangeAccent, CardColour::Green, {false, "0.0%"}, true},
             {csv, S::JobStatus_Paused, 0.12345, nullptr, "Paused", CardColour::OrangeAccent, CardColour::Green, {false, "12.3%"}, false},
             {gpkg, S::JobStatus_Processing, 0.5, nullptr, "Processing", CardColour::Grey, CardColour::Green, {false, "50.0%"}, false},
             {csv, S::JobStatus_Queued, 0, nullptr, "Queued", CardColour::LightBlueAccent, CardColour::Green, {false, "0.0%"}, false},
             // A job that ended with an error shows how far the server got, not its zero progress.
             {csv, S::JobStatus_Invalid, 0.5, "Bad", "Invalid", CardColour::Red, CardColour::Green, {false, "50.0%"}, false},
             {csv, S::JobStatus_CompletedWithError, 1, "Bad", "CompletedWithError", CardColour::Grey, CardColour::Green, {false, "100.0%"}, false},
             {csv, S::JobStatus_Completed, 1, nullptr, "Completed", CardColour::Grey, CardColour::Green, {false, "100.0%"}, false},
             {csv, S::JobStatus_SyncPending, 1, nullptr, "SyncPending", CardColour::Grey, CardColour::Green, {true, "Syncing Data..."}, false},
             {download, S::JobStatus_SyncProcessing, 1, nullptr, "SyncProcessing", CardColour::Grey, CardColour::Green, {true, "Syncing Data..."}, false},
             {download, S::JobStatus_Processing, 0.5, "Full", "Processing", CardColour::Grey, CardColour::RedAccent, {false, "50.0%"}, false},
             {download, S::JobStatus_InterruptedWithError, 0.5, nullptr, "InterruptedWithError", CardColour::Grey, CardColour::DeepOrangeAccent, {false, "50.0%"}, false},
             {download, S::JobStatus_Interrupted, 0.5, nullptr, "Interrupted", CardColour::Grey, CardColour::DeepOrangeAccent, {false, "50.0%"}, false}}) {
        miravolt_api::JobState wire = importState(c.type);
        wire.mutable_progress()->set_status(c.status);
        wire.mutable_progress()->set_work_done(c.workDone);
        if (c.error)
            failWith(wire, c.error);
        // ImportJobState::make throws for a download, so the type must choose the class before a
        // card can be made. Both ways give the same card type, and the rules below work on that.
        const jobs::JobCard card = c.type == download ? jobs::jobCardOf(*jobs::DownloadOfflineJobState::make(wire))
                                                      : jobs::jobCardOf(*ImportJobState::make(wire));
        const std::string label = std::to_string(int(c.type)) + " " + c.statusName;
        EXPECT_EQ(jobs::jobStatusName(card.status), c.statusName);
        EXPECT_EQ(jobs::progressBackground(card.status), c.background) << label;
        EXPECT_EQ(jobs::progressValueColour(card), c.value) << label;
        EXPECT_EQ(jobs::progressLabel(card), c.label) << label << " " << jobs::progressLabel(card).text.toStdString();
        EXPECT_EQ(jobs::showsPrepareImport(card), c.prepareImport) << label;
    }
    // The label of a failed job is worked out from the raw work figures, so it needs its own guard
    // against a total of 0: 3 of 0 must read "0.0%".
    miravolt_api::JobState noWork = importState(miravolt_api::JobType_CsvImport);
    noWork.mutable_progress()->set_total_work(0);
    noWork.mutable_progress()->set_work_done(3);
    failWith(noWork, "Bad");
    EXPECT_EQ(jobs::progressLabel(jobs::jobCardOf(*ImportJobState::make(noWork))).text, QStringLiteral("0.0%"))
        << "an ended job without any work";
    EXPECT_EQ(jobs::cardBackground(true), CardColour::LightBlueAccent);
    EXPECT_EQ(jobs::cardBackground(false), CardColour::Transparent);
}

// A download can be removed in either row, with its own action. A csv import can be removed once
// it has succeeded or failed, but not while it runs at 0.5 without an error. A geopackage can be
// removed even at 0.2, and documents at 1 with "Done" offer no removal.
TEST(JobCardRulesTest, RemoveAndErrorButtonsFollowTheJob)
{
    using jobs::RemoveAction;
    struct Case {
        miravolt_api::JobType type;
        double workDone;
        const char *description;
        const char *error;
        RemoveAction remove;
        jobs::ErrorButton button;
    };
    const jobs::ErrorButton red{jobs::CardColour::RedAccent, true};
    const jobs::ErrorButton grey{jobs::CardColour::Grey, false};
    // For an import the button turns red just with this sentence, since there is then an error
    // file to open; "No column" leaves it grey. A download's button turns red on the plain text
    // "Full".
    const char *marked = "Rejected. Use the 'Output to CSV' task to see the errors";
    for (const Case &c : std::vector<Case>{
             {miravolt_api::JobType_DownloadOfflineData, 0.5, "", nullptr, RemoveAction::DeleteDownloadOffline, grey},
             {miravolt_api::JobType_DownloadOfflineData, 0.5, "", "Full", RemoveAction::DeleteDownloadOffline, red},
             {miravolt_api::JobType_CsvImport, 1, "Good Batch", nullptr, RemoveAction::DeleteImport, grey},
             {miravolt_api::JobType_CsvImport, 0.5, "", marked, RemoveAction::DeleteImport, red},
             {miravolt_api::JobType_RetireAssets, 0.5, "", "No column", RemoveAction::DeleteImport, grey},
             {miravolt_api::JobType_GeoPackageImport, 0.2, "", nullptr, RemoveAction::DeleteImport, grey},
             {miravolt_api::JobType_CsvImport, 0.5, "", nullptr, RemoveAction::None, grey},
             {miravolt_api::JobType_ImportDocuments, 1, "Done", nullptr, RemoveAction::None, grey}}) {
        miravolt_api::JobState wire = importState(c.type);
        wire.mutable_progress()->set_work_done(c.workDone);
        // The description matters for removal: "Good Batch" with full work is what makes the csv
        // row a success.
        wire.mutable_progress()->set_status_description(c.description);
        if (c.error)
            failWith(wire, c.error);
        const jobs::JobCard card = c.type == miravolt_api::JobType_DownloadOfflineData
                                       ? jobs::jobCardOf(*jobs::DownloadOfflineJobState::make(wire))
                                       : jobs::jobCardOf(*ImportJobState::make(wire));
        const std::string label = std::to_string(int(c.type)) + " " + std::to_string(c.workDone);
        EXPECT_EQ(jobs::removeActionFor(card), c.remove) << label;
        EXPECT_EQ(jobs::errorButtonFor(card), c.button) << label;
    }
}

} // namespace
