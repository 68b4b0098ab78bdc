// The new-asset form and Tag as Inspected in the running client against the fixture server:
// from asset 3's task drawer a new pump is made through the form (its type picked in the
// hierarchy picker, "Existing" chosen) and opens; then asset 3 is tagged as inspected through
// its dialog. Offline a tagging stays in the stash, shows in the asset's inspections and is
// sent once by the sync when the network is back.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "code_radio.h"
#include "hierarchy_rows.h"

#include "actions/new_asset_form.h"
#include "commands/command_store.h"
#include "commands/new_asset_form_model.h"
#include "commands/record_command_registry.h"
#include "commands/tag_asset_as_inspected_record_command.h"
#include "explorers/hierarchy_browser.h"
#include "form/code_inputs.h"
#include "form/hierarchy_inputs.h"
#include "lists/object_selector.h"
#include "meta/keys/object_key.h"
#include "record/command_state.h"
#include "shell/models/routes.h"
#include "store/record_store.h"
#include "store/sync_manager.h"
#include "support/run_task.h"
#include "widgets/buttons/text_button.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

// Fixture for both tests, adding navigation to what ClientEndToEnd provides. Its helpers record a
// failure and hand back a pointer that may be null instead of ending the test, so a caller must
// assert the result before using it.
class NewAssetAndTagEndToEnd : public ClientEndToEnd {
protected:
    // Asset 3's page, opened as a link does.
    QWidget *openAssetThree()
    {
        // Opening the page is a tab request, and one made within a second of the last accepted one
        // is dropped as a double tap. The first test comes here a second time soon after the new
        // asset's page has opened, so the guard is cleared on each call.
        shell::Routes::clearTabGuard();
        const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
        static_cast<void>(shell::Routes::showObject(shown(root(), QStringLiteral("findToolHeaderView")),
                                                    QStringLiteral("Inlet Pump 1"), key));
        // An ASSERT would not compile here, as it returns void from a function that returns a
        // pointer. A missing tab is therefore recorded and the lookup below still runs.
        EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("Inlet Pump 1")); }))
            << desktopTabTitles().join(", ").toStdString();
        return shown(root(), QStringLiteral("objectPage"));
    }

    // The drawer's task row of `id`, the group `group` opened when it holds it.
    QAbstractButton *taskRow(QWidget *page, const QString &id, const QString &group = QString())
    {
        QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
        if (!drawer)
            return nullptr;
        QAbstractButton *row = nullptr;
        // Each pass looks the widgets up afresh, as the drawer may still be filling. The group
        // header is clicked only while the wanted row is not showing inside the group; the row is
        // then searched for in the whole drawer, under either of its two object name prefixes. The
        // wait's own result is ignored because a null row already tells that it ran out.
        waitUntil([&] {
            if (!group.isEmpty())
                if (QWidget *box = shown(drawer, QStringLiteral("taskGroup_") + group, 0))
                    if (!shown<QAbstractButton>(box, QStringLiteral("taskRow:") + id, 0))
                        click(shown(box, QStringLiteral("groupHeader"), 0));
            row = shown<QAbstractButton>(drawer, QStringLiteral("taskRow:") + id, 0);
            if (!row)
                row = shown<QAbstractButton>(drawer, QStringLiteral("taskTile:") + id, 0);
            return row != nullptr;
        });
        // On a miss, the failure names the drawer's buttons whose object name starts with "task"
        // and marks the hidden ones, which tells a row that is folded away from one that was not
        // offered.
        if (!row) {
            QStringList offered;
            for (QAbstractButton *button : drawer->findChildren<QAbstractButton *>())
                if (button->objectName().startsWith(QStringLiteral("task")))
                    offered << button->objectName() + (button->isVisible() ? "" : " (hidden)");
            ADD_FAILURE() << "the drawer offers: " << offered.join(", ").toStdString();
        }
        return row;
    }
};

TEST_F(NewAssetAndTagEndToEnd, ANewPumpIsMadeThroughTheFormAndAssetThreeIsTaggedAsInspected)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    QWidget *page = openAssetThree();
    ASSERT_TRUE(page);
    QAbstractButton *newAsset = taskRow(page, QStringLiteral("new_asset"), QStringLiteral("New"));
    ASSERT_TRUE(newAsset) << "the drawer offers New Asset";
    // The page opened just above counts as the last accepted tab request, so without this the
    // click could be swallowed as a double tap.
    shell::Routes::clearTabGuard();
    click(newAsset);
    actions::NewAssetForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = shown<actions::NewAssetForm>(root(), QStringLiteral("NewAssetForm"), 0)) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return labelWith(form, QStringLiteral("Inlet Pump 1")) != nullptr; })) << "the launching asset as parent";

    // The type in the hierarchy picker: Site, Building, Pump.
    root()->activateWindow();
    QTest::mouseClick(form->typeInput(), Qt::LeftButton, {}, form->typeInput()->rect().center());
    lists::ObjectSelectorDialog *dialog = nullptr;
    // The dialog pointer is assigned inside the condition and its content is awaited too, because
    // the next line searches that content for the browser.
    ASSERT_TRUE(waitUntil([&] { return (dialog = lists::openObjectSelectorDialog(root())) != nullptr && dialog->content(); }))
        << "the picker opens";
    auto *browser = dialog->content()->findChild<explorers::HierarchyBrowser *>();
    ASSERT_TRUE(browser);
    // Walks down the tree one level at a time, waiting for a branch to be listed before clicking
    // it. rowOf gives a negative number for a name that is not listed. Once Pump is listed the
    // branches are left alone, so a tree that is already open is not disturbed.
    for (const QString &branch : {QStringLiteral("Site"), QStringLiteral("Building")}) {
        ASSERT_TRUE(waitUntil([&] { return rowOf(*browser, branch) >= 0; })) << rowNames(*browser).join(", ").toStdString();
        if (rowOf(*browser, QStringLiteral("Pump")) < 0)
            clickRow(*browser, branch, true);
    }
    ASSERT_TRUE(waitUntil([&] { return rowOf(*browser, QStringLiteral("Pump")) >= 0; })) << rowNames(*browser).join(", ").toStdString();
    clickRow(*browser, QStringLiteral("Pump"));
    widgets::TextButton *select = nullptr;
    // The button is fetched again on each pass and must be enabled, since a click on a disabled
    // button does nothing.
    ASSERT_TRUE(waitUntil([&] {
        select = dialog->content()->button(QStringLiteral("Select"));
        return select && !select->isDisabled();
    }));
    click(select);
    ASSERT_TRUE(waitUntil([&] { return form->statusField()->isVisible(); })) << "a pump is a valuation item" << topTexts().toStdString();
    // Takes the last status option by position. The assertion below pins that order, so an added
    // or moved option fails here and does not silently create an asset with another status.
    QRadioButton *existing = form->statusOptions().back();
    ASSERT_EQ(existing->text(), QStringLiteral("Existing"));
    // A radio button reacts only on its indicator and label. In a widget stretched wider than its
    // text the centre can miss both, so the click lands 8 pixels from the left edge, at half the
    // height.
    QTest::mouseClick(existing, Qt::LeftButton, {}, QPoint(8, existing->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return form->tickButton() != nullptr; }));
    screenshot(QStringLiteral("new_asset_form"));

    // Empties the journal so that the count of one below covers only what the form sends from here
    // on.
    server->control("DELETE", QStringLiteral("journal"));
    click(form->tickButton()->button());
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/CreateAsset")).isEmpty(); }))
        << topTexts().toStdString();
    const QJsonArray created = server->journal(QStringLiteral("AssetService/CreateAsset"));
    ASSERT_EQ(created.size(), 1);
    const QJsonObject request = created[0].toObject()["request"].toObject();
    EXPECT_EQ(request["TypeID"].toInt(), 3);
    EXPECT_EQ(request["AssetDescription"].toString(), QStringLiteral("New Pump"));
    // Follows from choosing "Existing". A key absent from the JSON also reads as false, so this
    // holds whether the field is sent as false or left out.
    EXPECT_FALSE(request["Proposed"].toBool());
    EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("New Pump")); }))
        << "the new asset's page opens: " << desktopTabTitles().join(", ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("NewAssetForm"), 0); })) << "the form closes";

    // Tag as Inspected on asset 3.
    page = openAssetThree();
    ASSERT_TRUE(page);
    // No group is passed, so the row has to show without a group being unfolded.
    QAbstractButton *tag = taskRow(page, QStringLiteral("tag_asset_as_inspected"));
    ASSERT_TRUE(tag) << "the drawer offers Tag as Inspected";
    shell::Routes::clearTabGuard();
    click(tag);
    QWidget *tagDialog = shown(root(), QStringLiteral("CommandForRecordModelPage"));
    ASSERT_TRUE(tagDialog) << topTexts().toStdString();
    EXPECT_TRUE(labelWith(tagDialog, QStringLiteral("Tag as Inspected")));
    // Integer arithmetic, multiplying before dividing: a window 1280 wide allows a dialog of up to
    // 768.
    EXPECT_LE(tagDialog->width(), root()->width() * 6 / 10) << "a dialog of part of the screen";
    // The inspection types: one code, offered as a radio row.
    const auto surveyRadio = [&] { return codeRadio(tagDialog, QStringLiteral("Condition survey")); };
    QRadioButton *survey = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (survey = surveyRadio()) != nullptr; })) << topTexts().toStdString();
    QTest::mouseClick(survey, Qt::LeftButton, {}, QPoint(8, survey->height() / 2));
    // The choice rebuilds the radio row: the new one shows checked.
    EXPECT_TRUE(waitUntil([&] {
        survey = surveyRadio();
        return survey && survey->isChecked();
    }));
    QTest::qWait(300); // the rebuilt rows are shown by the event loop
    screenshot(QStringLiteral("tag_as_inspected_dialog"));
    QAbstractButton *save = buttonWith(tagDialog, QStringLiteral("Save"));
    ASSERT_TRUE(save);
    click(save);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/TagAsInspected")).isEmpty(); }))
        << topTexts().toStdString();
    const QJsonArray tagged = server->journal(QStringLiteral("AssetService/TagAsInspected"));
    ASSERT_EQ(tagged.size(), 1);
    const QJsonObject tagging = tagged[0].toObject()["request"].toObject();
    EXPECT_EQ(tagging["AssetIDs"].toArray(), QJsonArray{3});
    EXPECT_EQ(tagging["Inspection"].toObject()["InspectionType"].toInt(), 1);
    // The date depends on when the test runs, so only its presence is checked.
    EXPECT_FALSE(tagging["Inspection"].toObject()["InspectionDate"].toString().isEmpty()) << "tagged now";
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Asset has been marked as inspected!")); })) << topTexts().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("CommandForRecordModelPage"), 0); })) << "the dialog closes";
}

TEST_F(NewAssetAndTagEndToEnd, ATaggingMadeOfflineStaysInTheStashAndIsSentOnceByTheSync)
{
    testing_support::FakeConnectivityService connectivity({"ethernet"});
    ASSERT_NO_FATAL_FAILURE(startClientWithOfflineWork(connectivity));
    // The offline copy of asset 3 holds its inspection history (none yet).
    auto chunk = std::make_shared<miravolt_api::DownloadOfflineStreamDataResult>();
    // The downloaded copy is built by hand and stored as a download chunk would be, which gives
    // the offline inspection list further down an asset to belong to.
    miravolt_api::AssetEntity *asset = chunk->mutable_listassetsentitydata()->add_listassetsentitydata();
    asset->set_assetid(3);
    asset->mutable_record()->set_assetdescription("Inlet Pump 1");
    // Called for its side effect: a mutable accessor marks the submessage as present, so the asset
    // carries an empty inspection list and not a missing one.
    asset->mutable_relateddefectinspectionhistorylist()->mutable_recordset();
    // The write is dispatched without a result of its own, so the task awaits the completion
    // passed along with it. It yields a null failure on success, and the network is dropped only
    // after that.
    const meta::FailurePtr stored = testing_support::runTask([&]() -> QCoro::Task<meta::FailurePtr> {
        const meta::Completion<meta::FailurePtr> done;
        store::writeDownloadedData.dispatch(store::DownloadedChunkWrite{chunk, done});
        co_return co_await done;
    }());
    ASSERT_FALSE(stored) << (stored && stored->message() ? *stored->message() : "");
    connectivity.report({"none"});
    // Submitting before the client has noticed the loss could send the tagging straight away, so
    // offline mode is awaited first.
    ASSERT_TRUE(waitUntil([] { return api::offlineModeActive(); }));

    // The tagging of asset 3 submitted offline, as its dialog does.
    const commands::RecordCommandPtr command = commands::findCommand("tag_asset_as_inspected");
    ASSERT_TRUE(command);
    // The key combines the command's name with asset 3. The same key later finds the stash row and
    // shows that the record is gone.
    const meta::RecordKey key(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}),
                              std::nullopt, std::nullopt, "tag_asset_as_inspected");
    miravolt_api::TagAsInspectedCommand tagging;
    tagging.add_assetids(3);
    tagging.mutable_inspection()->set_inspector("DREYES");
    tagging.mutable_inspection()->set_inspectionnotes("Checked in the field");
    tagging.mutable_inspection()->mutable_inspectiontype()->set_value(1);
    const commands::FormState form(key, std::make_shared<const miravolt_api::TagAsInspectedCommand>(tagging));
    QObject context;
    testing_support::runTask(commands::tag_as_inspected::submitTagging(&context, form, command->recordingSend()));
    ASSERT_TRUE(waitUntil([] { return !store::RecordStore::instance().stashPending(); }));
    EXPECT_TRUE(server->journal(QStringLiteral("AssetService/TagAsInspected")).isEmpty()) << "nothing is sent offline";
    // The stash row is written by the store's worker: wait until it lands.
    std::optional<meta::StashItemStatus> stashed;
    waitUntil([&] {
        for (const store::StashEntryInfo &entry : testing_support::runTask(store::SyncManager::stashList()))
            if (entry.recordKey.storageKey() == key.storageKey())
                stashed = entry.status;
        return stashed.has_value();
    });
    // Used only in failure messages. Google Test evaluates streamed operands just when an
    // assertion fails, so a passing run does not list the stash here.
    const auto entries = [] {
        std::string out;
        for (const store::StashEntryInfo &entry : testing_support::runTask(store::SyncManager::stashList()))
            out += entry.recordKey.toString() + " " + meta::stashItemStatusText(entry.status) +
                   " offline=" + std::to_string(entry.isDataOffline.value_or(false)) + "; ";
        return out;
    };
    ASSERT_TRUE(stashed) << "a stash row of the tagging: " << entries();
    EXPECT_EQ(*stashed, meta::StashItemStatus::SavedModifiedForLater) << "kept for the sync";

    // The asset's offline inspections list it.
    miravolt_api::FindQuery query;
    *query.mutable_parameterobjectkey() = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3});
    query.set_context("DefectInspectionsForAsset");
    const auto listed = testing_support::runTask(store::RecordStore::instance().getViewFindResultData(query));
    ASSERT_TRUE(listed);
    const auto *rows = dynamic_cast<const miravolt_api::FindResult *>(listed.get());
    ASSERT_TRUE(rows);
    // The stored copy began with an empty list, so the single row can only come from the stashed
    // tagging.
    EXPECT_EQ(rows->recordset().rows_size(), 1) << "the stashed tagging: " << entries();
    // The store's delayed pass over its active copies writes the row again: let it run while
    // still offline (a pass after the network is back writes the row as made online).
    ASSERT_TRUE(waitUntil([] { return !store::RecordStore::instance().stashPending(); }));

    // The network is back: the sync sends it once and clears it.
    connectivity.report({"ethernet"});
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/TagAsInspected")).isEmpty(); }))
        << "the stashed tagging is sent by the sync: " << entries();
    ASSERT_TRUE(waitUntil([] { return !store::SyncManager::running(); }));
    // A second pass is requested once the first has finished. Had the row stayed in the stash, it
    // would go out again and the journal would hold two requests, failing the count below.
    store::SyncManager::autoSubmitStashItems(window.get());
    ASSERT_TRUE(waitUntil([] { return !store::SyncManager::running(); }));
    const QJsonArray sent = server->journal(QStringLiteral("AssetService/TagAsInspected"));
    ASSERT_EQ(sent.size(), 1) << "sent once";
    EXPECT_EQ(sent[0].toObject()["request"].toObject()["Inspection"].toObject()["InspectionNotes"].toString(),
              QStringLiteral("Checked in the field"));
    EXPECT_TRUE(waitUntil([&] { return !testing_support::runTask(store::RecordStore::instance().getStatus(key)).has_value(); }))
        << "its record is cleared";
}

} // namespace
