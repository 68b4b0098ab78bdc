// The client end to end, in this process with the wiring the program installs, against the
// fixture server: signing in, choosing the environment, the home page, the asset list, the
// asset page, saving, leaving and signing out, driven by key and mouse events on the widgets.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "secret_scan.h"

#include "api/client/miravolt_api_client.h"
#include "api/document_service_client.h"
#include "api/signin/current_api_client.h"
#include "custom_fields/record_input_registry.h"
#include "commands/document_uploads.h"
#include "documents/files/built_in_file_downloader.h"
#include "documents/files/built_in_file_uploader.h"
#include "documents/files/document_queues.h"
#include "documents/files/local_document_files.h"
#include "platform/documents_folder.h"
#include "documents/files/enqueue_download.h"
#include "documents/files/file_transfer_store.h"
#include "lists/list_dependencies.h"
#include "meta/keys/object_key.h"
#include "meta/records/record_state.h"
#include "store/record_store.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <QScrollArea>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace end_to_end_testing;

TEST_F(ClientEndToEnd, SignsInChoosesTheEnvironmentAndReachesTheHomePage)
{
    startClient();
    EXPECT_EQ(record::recordInputConfigurations(), custom_fields::recordInputConfigurationRegistry())
        << "the client's forms read the custom input registry";
    ASSERT_TRUE(shown(root(), QStringLiteral("signInPage")));
    ASSERT_TRUE(shown<QLineEdit>(root(), QStringLiteral("email")));
    screenshot(QStringLiteral("sign_in"));

    // A wrong password: the identity server's answer shows, and the page takes a second try.
    signIn(QStringLiteral("not-the-password"));
    QWidget *dialog = shown(root(), QStringLiteral("commonDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("An error has occurred")));
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("invalid credentials")));
    testing_support::saveScreenshot(dialog, QStringLiteral("end_to_end_sign_in_refused"));
    click(buttonWith(dialog, QStringLiteral("Ok")));
    ASSERT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("commonDialog"), 0); }));

    signInToHome();
    screenshot(QStringLiteral("home"));
}

TEST_F(ClientEndToEnd, StartUpSetsUpTheFileTransfersAndADocumentDownloadsIntoTheDocumentsFolder)
{
    startClient();
    signInToHome();
    documents::FileTransferManager &transfers = documents::fileTransfers();
    EXPECT_TRUE(transfers.initialized()) << "the start-up initialises the file transfer store";
    EXPECT_TRUE(dynamic_cast<documents::BuiltInFileDownloader *>(&transfers.downloader()))
        << "over the built-in downloader";

    // Asset 3's manual, as the server lists it.
    miravolt_api::GetDocumentsQuery query;
    query.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_Asset);
    query.mutable_objectkey()->set_int32value(3);
    const auto call = [query](const api::Api &api) { return api.documents().getDocuments(query); };
    const meta::Result<miravolt_api::GetDocumentsResult> listed
        = testing_support::runTask(api::currentApiClient().call(call));
    ASSERT_TRUE(listed.isSuccess() && listed.value());
    std::optional<miravolt_api::Document> manual;
    for (const miravolt_api::Document &document : listed.value()->documents())
        if (document.contenttype() == "application/pdf")
            manual = document;
    ASSERT_TRUE(manual) << "the demo asset has a PDF";

    const meta::Result<documents::EnqueueFileTransferResult> queued
        = testing_support::runTask(documents::enqueueDownload(*manual));
    ASSERT_TRUE(queued.isSuccess()) << queued.error()->toString();
    EXPECT_TRUE(std::holds_alternative<documents::FileTransferEnqueued>(*queued.value()));
    const QString target = platform::applicationDocumentsFolder() + "/" + QString::number(manual->documentid()) + ".pdf";
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(target).size() == manual->contentlength(); }))
        << "the PDF lands in the documents folder of the run";
}

TEST_F(ClientEndToEnd, ANewDocumentsFileGoesUpThroughTheDocumentCommandsUploadAndIsAnnounced)
{
    startClient();
    signInToHome();
    EXPECT_TRUE(dynamic_cast<documents::BuiltInFileUploader *>(&documents::fileTransfers().uploader()))
        << "the start-up installs the built-in uploader";

    // The copy the file selector makes of the chosen file, then the command's send.
    miravolt_api::AddDocumentCommand command;
    command.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_Asset);
    command.mutable_objectkey()->set_int32value(3);
    command.set_documentdescription("Pump wiring");
    command.set_contenttype("application/pdf");
    command.mutable_createtime()->set_seconds(1'767'225'600);
    const meta::Result<QString> name = documents::relativeDocumentFilePathForNewDocument(command, QStringLiteral("wiring.pdf"));
    ASSERT_TRUE(name.isSuccess());
    QFile copy(documents::localDocumentBasePath(false, true, *name.value()));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(QByteArray(100'000, 'w'));
    copy.close();
    QObject listener;
    std::optional<miravolt_api::Document> announced;
    documents::documentAddedQueue().listen(&listener, [&](const miravolt_api::Document &d) { announced = d; });
    const auto sent = testing_support::runTask(commands::DocumentUploads::current().enqueueUpload(command));
    ASSERT_TRUE(sent.isSuccess()) << sent.error()->toString();
    ASSERT_TRUE(waitUntil([&] { return announced.has_value(); })) << "the store announces the uploaded document";
    EXPECT_EQ(announced->documentdescription(), "Pump wiring");
    const QJsonArray posted = server->journal(QStringLiteral("POST /uploads"));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].toObject()["request"].toObject()["bytes"].toInt(), 100'000);
}

TEST_F(ClientEndToEnd, TheAssetListNarrowsAsTheUserTypesAndKeepsItsSortWhenReopened)
{
    startClient();
    signInToHome();
    openAssetList();
    QWidget *page = listPage();
    screenshot(QStringLiteral("list"));

    // Each keystroke narrows the loaded rows.
    QLineEdit *search = shown<QLineEdit>(page, QStringLiteral("toolBarSearch"));
    ASSERT_TRUE(search);
    search->setFocus();
    const std::vector<std::pair<QString, int>> narrowing = {{"p", -1}, {"pu", 3}, {"pump 2", 1}};
    for (const auto &[text, rows] : narrowing) {
        QTest::keyClicks(search, text.right(text.size() - search->text().size()));
        if (rows >= 0) {
            EXPECT_TRUE(waitUntil([&, rows = rows] { return rowTexts(gridOf(page)).size() == rows; }))
                << text.toStdString() << ": " << rowTexts(gridOf(page)).join(QLatin1Char('\n')).toStdString();
        }
    }
    screenshot(QStringLiteral("filtered_list"));
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(search, Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return rowTexts(gridOf(page)).size() == 8; }));
    const QStringList loaded = rowTexts(gridOf(page));

    // Sorting by the description through the sort button's menu reorders the rows.
    sortBy(page, QStringLiteral("AssetDescription"));
    QStringList ascending = columnTexts(gridOf(page), QStringLiteral("Description"));
    ascending.sort(Qt::CaseInsensitive);
    QStringList descending(ascending.rbegin(), ascending.rend());
    ASSERT_TRUE(waitUntil([&] {
        const QStringList descriptions = columnTexts(gridOf(page), QStringLiteral("Description"));
        return descriptions == ascending || descriptions == descending;
    })) << rowTexts(gridOf(page)).join(QLatin1Char('\n')).toStdString();
    const QStringList sorted = rowTexts(gridOf(page));
    ASSERT_NE(sorted, loaded);
    screenshot(QStringLiteral("sorted_list"));

    // Reopened, the list is sorted as it was left; the search text is not restored.
    QTest::keyClicks(search, QStringLiteral("pu"));
    ASSERT_TRUE(waitUntil([&] { return rowTexts(gridOf(page)).size() == 3; }));
    closeTab(QStringLiteral("Assets"));
    ASSERT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("ObjectListPage"), 0); }));
    openAssetList();
    page = listPage();
    EXPECT_TRUE(shown<QLineEdit>(page, QStringLiteral("toolBarSearch"))->text().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return rowTexts(gridOf(page)) == sorted; }))
        << rowTexts(gridOf(page)).join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(server->journal(QStringLiteral("ProfileService/UpdateUserPreferences")).size(), 1)
        << "the order is kept as the user's preference";
}

TEST_F(ClientEndToEnd, TheAssetPageShowsTheFormEditsSaveOnceAndARefusedSaveKeepsThem)
{
    startClient();
    signInToHome();
    openAssetList();
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);

    // The page's tabs and the form with the asset's values.
    auto *tabs = shown<widgets::TabBar2>(page, QString());
    ASSERT_TRUE(tabs && tabs->bar());
    QStringList tabTitles;
    for (const widgets::TabPage &tab : tabs->bar()->pages())
        tabTitles << tab.title;
    EXPECT_EQ(tabTitles.mid(0, 2), (QStringList{"Asset", "Inspections"})) << tabTitles.join(", ").toStdString();
    QWidget *description = fieldEdit(page, "AssetDescription");
    ASSERT_TRUE(description);
    EXPECT_EQ(textOf(description), QStringLiteral("Inlet Pump 1"));
    EXPECT_EQ(textOf(fieldEdit(page, "BusinessID")), QStringLiteral("WTP-01-PS-N-P1"));
    // The key fields name what their keys stand for: the asset itself, its type, its department.
    const std::vector<std::pair<std::string, QString>> named = {
        {"AssetID", "Inlet Pump 1"}, {"TypeID", "Pump"}, {"DepartmentID", "Water Services"}};
    for (const auto &[field, name] : named)
        EXPECT_TRUE(waitUntil([&, field = field, name = name] { return fieldText(page, field) == name; }))
            << field << ": " << fieldText(page, field).toStdString();
    screenshot(QStringLiteral("asset_page"));

    // Two fields changed and saved: one update holding just those two.
    server->control("DELETE", QStringLiteral("journal"));
    // (Rows may be made again after a change: each box is looked up when it is used.)
    typeIntoEditor(fieldEdit(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 rebuilt"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return textOf(fieldEdit(page, "AssetDescription")) == QStringLiteral("Inlet Pump 1 rebuilt"); }));
    typeIntoEditor(fieldEdit(page, "BusinessID"), QStringLiteral("WTP-01-PS-N-P1A"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 2; }))
        << saveBadge(page);
    save(page);
    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("AssetService/UpdateAsset")).size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) <= 0; }));
    screenshot(QStringLiteral("saved"));
    const QJsonArray updates = server->journal(QStringLiteral("AssetService/UpdateAsset"));
    ASSERT_EQ(updates.size(), 1);
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    QStringList changes;
    for (const QJsonValue &change : sent["Changes"].toArray())
        changes << change.toString();
    changes.sort();
    EXPECT_EQ(changes, (QStringList{"AssetDescription", "BusinessID"}));
    EXPECT_EQ(sent["Updated"].toObject()["AssetDescription"].toString(), QStringLiteral("Inlet Pump 1 rebuilt"));
    // The page's tab takes the new name, as the page's header does.
    EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("Inlet Pump 1 rebuilt")); }))
        << desktopTabTitles().join(", ").toStdString();

    // Back on the list, its row shows the new description without a refresh by hand, and the
    // page opened again shows both values.
    closeObjectTab();
    ASSERT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("objectPage"), 0); }));
    QWidget *list = listPage();
    ASSERT_TRUE(list);
    EXPECT_TRUE(waitUntil([&] { return rowTexts(gridOf(list)).join('\n').contains("Inlet Pump 1 rebuilt"); }))
        << rowTexts(gridOf(list)).join(QLatin1Char('\n')).toStdString();
    page = openRow(QStringLiteral("Inlet Pump 1 rebuilt"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return textOf(fieldEdit(page, "AssetDescription")) == "Inlet Pump 1 rebuilt"; }));
    EXPECT_EQ(textOf(fieldEdit(page, "BusinessID")), QStringLiteral("WTP-01-PS-N-P1A"));

    // Leaving with an unsaved edit asks first; "Cancel" keeps the page and the edit.
    server->control("DELETE", QStringLiteral("journal"));
    typeIntoEditor(fieldEdit(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 unsaved"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 1; }));
    closeObjectTab();
    QLabel *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = labelShown(QStringLiteral("You have unsaved changes"))) != nullptr; }))
        << "the leave question shows";
    QWidget *barrier = question;
    while (barrier && barrier->objectName() != QLatin1String("dialogBarrier"))
        barrier = barrier->parentWidget();
    ASSERT_TRUE(barrier) << "the question is a dialog over the page";
    EXPECT_TRUE(buttonWith(barrier, QStringLiteral("Discard")));
    EXPECT_TRUE(buttonWith(barrier, QStringLiteral("Stash")));
    screenshot(QStringLiteral("leave_question"));
    // Cancelled: a tap beside the question closes it without an answer.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return !labelShown(QStringLiteral("You have unsaved changes")); }));
    EXPECT_TRUE(shown(root(), QStringLiteral("objectPage"), 0));
    EXPECT_EQ(textOf(fieldEdit(page, "AssetDescription")), QStringLiteral("Inlet Pump 1 unsaved"));
    EXPECT_TRUE(server->journal(QStringLiteral("AssetService/UpdateAsset")).isEmpty());

    // Refused for a reason that breaks no business rule: the error dialog shows the server's
    // message over the asset's page, the save control shows the failure, and the edit stays.
    server->injectFault(QJsonObject{{"method", "AssetService/UpdateAsset"}, {"kind", "status"},
                                    {"code", "failed_precondition"}, {"message", "Asset is locked by another user"}});
    typeIntoEditor(fieldEdit(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 refit"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 1; }));
    save(page);
    expectErrorDialog(QStringLiteral("Asset is locked by another user"));
    EXPECT_TRUE(page->isVisible()) << "the dialog stands over the asset's page";
    // The failed state reaches the save control once the record store has taken it.
    EXPECT_TRUE(waitUntil([&] {
        const form::SaveRecordButton *control = shown<form::SaveRecordButton>(page, QString(), 0);
        return control && control->rules().status() == form::SaveControlRules::Status::Broken;
    })) << "the save control shows the failure";
    screenshot(QStringLiteral("save_refused"));
    EXPECT_EQ(textOf(fieldEdit(page, "AssetDescription")), QStringLiteral("Inlet Pump 1 refit"));
    EXPECT_EQ(saveBadge(page), 1);
    EXPECT_EQ(server->journal(QStringLiteral("AssetService/UpdateAsset")).size(), 1);
    click(buttonWith(shown(root(), QStringLiteral("commonDialog")), QStringLiteral("Ok")));
    ASSERT_TRUE(waitUntil([&] { return !textShown(QStringLiteral("Asset is locked by another user")); }))
        << "the error dialog closes on its Ok";

    // The fault held for one call: saving again sends the kept edit, and the page shows it saved.
    save(page);
    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("AssetService/UpdateAsset")).size() == 2; }))
        << "the second save reaches the server";
    const QJsonObject resent =
        server->journal(QStringLiteral("AssetService/UpdateAsset"))[1].toObject()["request"].toObject();
    EXPECT_EQ(resent["Changes"].toArray(), QJsonArray{QStringLiteral("AssetDescription")});
    EXPECT_EQ(resent["Updated"].toObject()["AssetDescription"].toString(), QStringLiteral("Inlet Pump 1 refit"));
    EXPECT_TRUE(waitUntil([&] { return saveBadge(page) <= 0; })) << "nothing is left to save";
    EXPECT_EQ(textOf(fieldEdit(page, "AssetDescription")), QStringLiteral("Inlet Pump 1 refit"));
    screenshot(QStringLiteral("saved_again"));

    // A reload the server refuses says why above the fields, which stay; the next good reload
    // takes the message away. A press while the page's own reload after the save still runs
    // makes one more reload after that one ends; under load that can take longer than the wait,
    // so "Refresh" is pressed again until the server is asked (more presses meanwhile still make
    // one reload).
    server->injectFault(QJsonObject{{"method", "AssetService/GetAsset"}, {"kind", "status"},
                                    {"code", "internal"}, {"message", "Asset record is locked by the nightly job"}});
    server->control("DELETE", QStringLiteral("journal"));
    const auto askedAgain = [&] { return !server->journal(QStringLiteral("AssetService/GetAsset")).isEmpty(); };
    for (int press = 0; press < 10 && !askedAgain(); ++press) {
        click(shown<QToolButton>(page, QStringLiteral("Refresh")));
        waitUntil(askedAgain, 2'000);
    }
    ASSERT_TRUE(askedAgain()) << "\"Refresh\" asks the server";
    QLabel *failure = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (failure = shown<QLabel>(page, QStringLiteral("recordRefreshFailure"), 0)) != nullptr; }))
        << "the refused reload is told on the page";
    EXPECT_EQ(failure->text(), QStringLiteral("Asset record is locked by the nightly job"));
    EXPECT_EQ(textOf(fieldEdit(page, "AssetDescription")), QStringLiteral("Inlet Pump 1 refit"));
    screenshot(QStringLiteral("refresh_refused"));
    click(shown<QToolButton>(page, QStringLiteral("Refresh")));
    EXPECT_TRUE(waitUntil([&] { return !shown(page, QStringLiteral("recordRefreshFailure"), 0); }))
        << "a good reload takes the message away";
    EXPECT_EQ(textOf(fieldEdit(page, "AssetDescription")), QStringLiteral("Inlet Pump 1 refit"));
}

// Every text the form row of the field `name` shows: its boxes, labels and buttons.
QStringList fieldTexts(QWidget *page, const std::string &name)
{
    QStringList texts;
    for (form::RecordField *field : page->findChildren<form::RecordField *>()) {
        if (!field->isVisible() || field->fieldState().field().name() != name || !field->input())
            continue;
        for (QWidget *part : field->input()->findChildren<QWidget *>()) {
            if (!part->isVisible())
                continue;
            if (auto *label = qobject_cast<QLabel *>(part))
                texts << label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(part))
                texts << button->text();
            else if (!textOf(part).isEmpty())
                texts << textOf(part);
        }
    }
    texts.removeAll(QString());
    return texts;
}

// Whether the form row of the field `name` shows a retry button.
bool showsRetry(QWidget *page, const std::string &name)
{
    for (form::RecordField *field : page->findChildren<form::RecordField *>())
        if (field->isVisible() && field->fieldState().field().name() == name && field->input())
            for (QWidget *button : field->input()->findChildren<QWidget *>(QStringLiteral("refresh")))
                if (button->isVisible())
                    return true;
    return false;
}

TEST_F(ClientEndToEnd, TheAssetFormNamesItsHierarchyNodesAndASecondOpeningAsksForNoBranchAgain)
{
    startClient();
    signInToHome();
    openAssetList();
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);
    const std::vector<std::pair<std::string, QString>> named = {
        {"TypeID", "Pump"}, {"ParentID", "Pump Station North"}, {"DepartmentID", "Water Services"}};
    const auto showsNames = [&](QWidget *shownPage) {
        for (const auto &[field, name] : named)
            EXPECT_TRUE(waitUntil([&, field = field, name = name] { return fieldText(shownPage, field) == name; }))
                << field << ": " << fieldText(shownPage, field).toStdString();
        for (const auto &[field, name] : named)
            EXPECT_FALSE(showsRetry(shownPage, field)) << field;
    };
    showsNames(page);
    // The parent's row in view for the picture.
    for (form::RecordField *field : page->findChildren<form::RecordField *>())
        if (field->isVisible() && field->fieldState().field().name() == "ParentID")
            for (QWidget *above = field->parentWidget(); above; above = above->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(above)) {
                    area->ensureWidgetVisible(field);
                    break;
                }
    screenshot(QStringLiteral("asset_hierarchy_fields"));
    const qsizetype branchLoads = server->journal(QStringLiteral("ViewService/ListHierarchyNodes")).size();
    EXPECT_GE(branchLoads, 1);

    // Opened again, the form names the same nodes from the trees the store holds.
    closeObjectTab();
    ASSERT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("objectPage"), 0); }));
    page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);
    showsNames(page);
    EXPECT_EQ(server->journal(QStringLiteral("ViewService/ListHierarchyNodes")).size(), branchLoads)
        << "no branch the store holds is asked for again";
}

TEST_F(ClientEndToEnd, TheAssetPageShowsItsDatesInTheUsersFormat)
{
    startClient();
    signInToHome();
    openAssetList();
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);
    // The dates sit in a group that starts collapsed: the form opens its groups itself.
    form::RecordForm *recordForm = shown<form::RecordForm>(page, QString());
    ASSERT_TRUE(recordForm);
    recordForm->state().expandAllGroups();
    // The fixture's asset was added on 4 March 2024, 09:30 UTC, shown as the user's local day.
    const QString added = QDateTime::fromString(QStringLiteral("2024-03-04T09:30:00Z"), Qt::ISODate)
                              .toLocalTime()
                              .toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(waitUntil([&] { return fieldTexts(page, "AddingDate").join(' ').contains(added); }))
        << "shown: " << fieldTexts(page, "AddingDate").join(" | ").toStdString();
    // Scrolled to the date, once the form has settled.
    waitUntil([] { return false; }, 500);
    for (form::RecordField *field : page->findChildren<form::RecordField *>())
        if (field->isVisible() && field->fieldState().field().name() == "AddingDate")
            recordForm->ensureWidgetVisible(field);
    waitUntil([] { return false; }, 200);
    screenshot(QStringLiteral("asset_dates"));
}

TEST_F(ClientEndToEnd, AnEditSavedOfflineIsKeptInTheStashAndSentOnceWhenTheServerIsBack)
{
    // The device's network as the operating system reports it.
    testing_support::FakeConnectivityService connectivity({"ethernet"});
    ASSERT_NO_FATAL_FAILURE(startClientWithOfflineWork(connectivity));
    openAssetList();
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);

    // The network goes away: the edit saved now is kept in the stash, and the page says so.
    server->control("DELETE", QStringLiteral("journal"));
    connectivity.report({"none"});
    ASSERT_TRUE(waitUntil([] { return api::offlineModeActive(); })) << "the client notices the network is gone";
    typeIntoEditor(fieldEdit(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 offline"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 1; }));
    save(page);
    QLabel *told = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (told = labelShown(api::savedInStashMessage)) != nullptr; }))
        << "the page tells the edit went to the stash";
    EXPECT_TRUE(page->isAncestorOf(told)) << "told on the asset page";
    std::vector<store::StashEntryInfo> pending = testing_support::runTask(store::SyncManager::stashList());
    ASSERT_EQ(pending.size(), 1u) << "the edit is kept in the stash";
    EXPECT_EQ(pending[0].status, meta::StashItemStatus::SavedModifiedForLater);
    EXPECT_TRUE(pending[0].isDataOffline.value_or(false));
    // The page loads the stashed copy again and stays open for more work.
    EXPECT_TRUE(waitUntil([&] { return fieldEdit(page, "AssetDescription") != nullptr; }));
    EXPECT_EQ(fieldText(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 offline"));
    screenshot(QStringLiteral("offline_pending"));
    EXPECT_TRUE(server->journal(QStringLiteral("AssetService/UpdateAsset")).isEmpty()) << "nothing is sent offline";

    // The network is back: the client sends the stash by itself, once, with the edit.
    connectivity.report({"ethernet"});
    const bool stashSent = waitUntil([&] { return !server->journal(QStringLiteral("AssetService/UpdateAsset")).isEmpty(); });
    if (!stashSent) {
        std::vector<store::StashEntryInfo> left = testing_support::runTask(store::SyncManager::stashList());
        std::string statuses;
        for (const store::StashEntryInfo &entry : left)
            statuses += std::to_string(static_cast<int>(entry.status)) + "/" +
                        (entry.opStatus ? std::to_string(static_cast<int>(*entry.opStatus)) : std::string("-")) + " ";
        const std::optional<std::string> host = api::NetworkStatus::currentApiHost();
        ADD_FAILURE() << "not sent; offlineModeActive=" << api::offlineModeActive()
                      << " networkAvailable=" << api::networkStatus().networkAvailable()
                      << " connected=" << (host ? api::networkStatus().connected(*host) : false)
                      << " sessionStatus=" << static_cast<int>(api::sessionStore().model().status())
                      << " syncRunning=" << store::SyncManager::running() << " stash=" << statuses
                      << " journal=" << server->journal(QString()).size();
    }
    ASSERT_TRUE(stashSent) << "the pending edit is sent";
    ASSERT_TRUE(waitUntil([&] {
        return !store::SyncManager::running() && testing_support::runTask(store::SyncManager::stashList()).empty();
    })) << "the stash empties";
    // A further run finds nothing left to send.
    store::SyncManager::autoSubmitStashItems(window.get());
    ASSERT_TRUE(waitUntil([&] { return !store::SyncManager::running(); }));
    const QJsonArray updates = server->journal(QStringLiteral("AssetService/UpdateAsset"));
    ASSERT_EQ(updates.size(), 1) << "sent once";
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    EXPECT_EQ(sent["Changes"].toArray(), QJsonArray{QStringLiteral("AssetDescription")});
    EXPECT_EQ(sent["Updated"].toObject()["AssetDescription"].toString(), QStringLiteral("Inlet Pump 1 offline"));
}

TEST_F(ClientEndToEnd, ASaveWithTheServerGoneIsToldAtOnceAndAnExitRequestKeepsTheEdit)
{
    startClient();
    signInToHome();
    openAssetList();
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);

    // The server goes away: the save's failure shows at once, before the lost-connection offer.
    server->stop();
    typeIntoEditor(fieldEdit(page, "BusinessID"), QStringLiteral("WTP-01-PS-N-P1B"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 1; }));
    save(page);
    expectErrorDialog(QStringLiteral("Connection was refused when trying to contact"), 5'000,
                      QStringLiteral("Service Unavailable"));
    EXPECT_TRUE(textShown(QStringLiteral("Server is not available.")));
    EXPECT_FALSE(textShown(QStringLiteral("There was a problem connecting the application.")));
    screenshot(QStringLiteral("save_server_gone"));
    click(buttonWith(shown(root(), QStringLiteral("commonDialog")), QStringLiteral("Ok")));
    // The save control is drawn again on each change of its record: look once it is back.
    EXPECT_TRUE(waitUntil([&] { return saveBadge(page) == 1; })) << "the edit stays: " << saveBadge(page);
    const meta::RecordKey asset3(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    std::vector<store::StashEntryInfo> kept;
    ASSERT_TRUE(waitUntil([&] {
        kept = testing_support::runTask(store::SyncManager::stashList());
        return kept.size() == 1u;
    })) << "the failed edit is kept in the stash";
    EXPECT_EQ(kept[0].recordKey, asset3);

    // One more edit, not saved, then the operating system asks the client to end: nothing is
    // asked, the program's event loop ends, and the newest edit is in the stash.
    typeIntoEditor(fieldEdit(page, "BusinessID"), QStringLiteral("WTP-01-PS-N-P1C"));
    ASSERT_TRUE(waitUntil([&] { return textOf(fieldEdit(page, "BusinessID")) == QStringLiteral("WTP-01-PS-N-P1C"); }));
    QEventLoop program;
    QTimer::singleShot(20'000, &program, [&program] { program.exit(2); });
    std::raise(SIGTERM);
    EXPECT_EQ(program.exec(), 0) << "the exit request ends the program's event loop" << topTexts().toStdString();
    EXPECT_FALSE(textShown(QStringLiteral("You have unsaved changes")));
    const meta::RecordStatePtr stashed = testing_support::runTask(
        store::RecordStore::instance().repository().checkout(asset3, store::stateReaders().object));
    ASSERT_TRUE(stashed);
    const meta::LooseValue businessId = stashed->objectRecord()["BusinessID"];
    ASSERT_TRUE(std::holds_alternative<std::string>(businessId));
    EXPECT_EQ(std::get<std::string>(businessId), "WTP-01-PS-N-P1C");
}

TEST_F(ClientEndToEnd, StartingAgainWhileSignedInRestoresTheSessionToTheEnvironmentChoice)
{
    // The check below it, that a start after signing out comes up on the sign-in page, means
    // something only because a start with a session kept does not.
    startClient();
    signInToHome();
    EXPECT_EQ(startProgramAgain(startPages()), QStringLiteral("BeginButton"))
        << "a user connected online comes back to the environment selection";
    EXPECT_TRUE(programOutput.contains("SessionStore: restored session")) << programOutput.toStdString();
}

// An ordinary exit ends the server session and asks for the environment choice; the next
// start comes up on that choice at once. It used to restore the connected session the exit
// had ended (the exit ended before its switch was written): the home's first calls were
// refused, and "There was a problem connecting the application." came up over the choice.
TEST_F(ClientEndToEnd, StartingAgainAfterAnExitComesUpOnTheChoiceTheExitSaved)
{
    startClient();
    signInToHome();
    // The encrypted preference file holds the session; a program ends with its event loop, so
    // what is in the file then is what the next start finds.
    const QString securePreferences = QDir(appData.path()).filePath(QStringLiteral("todo_preferences.db"));
    const auto fileBytes = [&] {
        QFile file(securePreferences);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    testing_support::processPendingEvents();
    const QByteArray connected = fileBytes();
    ASSERT_FALSE(connected.isEmpty());
    QEventLoop program;
    QTimer::singleShot(20'000, &program, [&program] { program.exit(2); });
    std::raise(SIGTERM);
    ASSERT_EQ(program.exec(), 0) << "the exit request ends the program's event loop";
    EXPECT_TRUE(fileBytes() != connected) << "the exit's choice is written before its event loop ends";

    EXPECT_EQ(startProgramAgain(startPages()), QStringLiteral("BeginButton"));
    const QString output = QString::fromUtf8(programOutput);
    const qsizetype restored = output.indexOf(QStringLiteral("SessionStore: restored session"));
    ASSERT_GE(restored, 0) << output.toStdString();
    const qsizetype first = output.indexOf(QStringLiteral("SESSION "), restored);
    ASSERT_GE(first, 0) << output.toStdString();
    EXPECT_TRUE(output.mid(first).startsWith(QStringLiteral("SESSION SessionStatus.logged_in")))
        << "the restored model is the choice, never the ended session: " << output.mid(first, 200).toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("SESSION SessionStatus.connected"))) << output.toStdString();
}

TEST_F(ClientEndToEnd, SigningOutReturnsToSignInAndNoSecretIsWrittenOut)
{
    startClient();
    signIn(QStringLiteral("not-the-password"));
    QWidget *refused = shown(root(), QStringLiteral("commonDialog"));
    ASSERT_TRUE(refused);
    click(buttonWith(refused, QStringLiteral("Ok")));
    signIn();
    // The environment page's drawer holds the navigation menu with "Sign out"; the desktop
    // layout reaches it only through the profile menu, which is not built yet.
    ASSERT_TRUE(shown(root(), QStringLiteral("BeginButton")));
    QWidget *menuButton = shown(root(), QStringLiteral("drawerButton"));
    ASSERT_TRUE(menuButton);
    click(buttonWithToolTip(menuButton, QStringLiteral("Menu")));
    QAbstractButton *signOut = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *top : visibleWindows())
            for (QAbstractButton *row : top->findChildren<QAbstractButton *>())
                if (row->isVisible() && row->property("menuItem").isValid() &&
                    row->property("menuItem").toInt() == int(shell::NavigationMenuItem::SignOut))
                    signOut = row;
        return signOut != nullptr;
    })) << "the drawer shows \"Sign out\"";
    click(signOut);
    QLineEdit *password = shown<QLineEdit>(root(), QStringLiteral("password"));
    ASSERT_TRUE(password) << "signing out returns to the sign-in page";
    EXPECT_TRUE(password->text().isEmpty());
    screenshot(QStringLiteral("signed_out"));

    // Started again, the program restores nothing of the signed-out session: it comes up on the
    // sign-in page (a start with the session kept comes up on the environment choice).
    EXPECT_EQ(startProgramAgain(startPages()), QStringLiteral("signInWithEmailPage"));

    // No console line (of this run or of the new start), stored file or screenshot of the run
    // holds a secret.
    const QStringList secrets = secretsOf(*server);
    ASSERT_GE(secrets.size(), 2) << "the run sent tokens or codes";
    for (const QString &secret : secrets) {
        EXPECT_FALSE(QString::fromStdString(console.text()).contains(secret)) << "console: " << secret.left(6).toStdString();
        EXPECT_FALSE(programOutput.contains(secret.toUtf8())) << "the new start's console: " << secret.left(6).toStdString();
    }
    EXPECT_EQ(filesHolding(appData.path(), secrets), QStringList());
    EXPECT_EQ(filesHolding(xdg.path(), secrets), QStringList());
    EXPECT_EQ(filesHolding(testing_support::screenshotDirectory(), secrets, QStringLiteral("end_to_end_*")), QStringList());
}

// The asset list as a user works it: the register's columns with names and code-list texts,
// the filter popup that "Apply" (in openAssetList) and "Escape" close, and the footer's refresh,
// which reloads the rows with the search kept in the box and on the rows and opens no popup.
TEST_F(ClientEndToEnd, TheAssetListShowsTheRegistersColumnsAndItsFilterPopupAndRefreshBehave)
{
    startClient();
    signInToHome();
    // The lists open objects offline through the client's own opening, not the placeholder
    // that only prints what it was asked.
    lists::ListDependencies::current().openOfflineObject(
        window.get(), meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}), std::nullopt);
    EXPECT_FALSE(console.contains("openOfflineObject ")) << "the client's offline opening is installed";
    openAssetList();
    QWidget *page = listPage();
    QTableView *grid = gridOf(page);
    const QStringList headers = headersOf(grid);
    for (const char *caption : {"Asset ID", "Description", "Business ID", "Type", "Department", "Status", "Condition"})
        EXPECT_TRUE(headers.contains(caption)) << caption << " in " << headers.join(", ").toStdString();
    const int pump = columnTexts(grid, QStringLiteral("Description")).indexOf(QStringLiteral("Inlet Pump 1"));
    ASSERT_GE(pump, 0);
    const std::vector<std::pair<QString, QString>> cells = {{"Asset ID", "3"},
                                                           {"Business ID", "WTP-01-PS-N-P1"},
                                                           {"Type", "Pump"},
                                                           {"Department", "Water Services"},
                                                           {"Status", "Existing"},
                                                           {"Condition", "Good"}};
    for (const auto &[caption, text] : cells)
        EXPECT_EQ(columnTexts(grid, caption).value(pump), text) << caption.toStdString();
    // The columns reach past the list's width: its scroll bar shows and takes them in.
    const QScrollBar *across = grid->horizontalScrollBar();
    EXPECT_TRUE(across->isVisible() && across->height() > 0 && across->maximum() > 0)
        << "a horizontal scroll bar reaches the columns past the list's width";
    screenshot(QStringLiteral("list_columns"));

    // "Escape" closes the popup the filter button opened.
    click(shown(page, QStringLiteral("toolBarFilter")));
    QWidget *popup = shown(root(), QStringLiteral("FilterConditionsPopup"));
    ASSERT_TRUE(popup);
    screenshot(QStringLiteral("filter_popup"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : popup, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("FilterConditionsPopup"), 0); }))
        << "Escape closes the filter popup";

    // The search narrows the rows; the footer's refresh reloads them from the server and the
    // box still says what the rows are narrowed by.
    QLineEdit *search = shown<QLineEdit>(page, QStringLiteral("toolBarSearch"));
    ASSERT_TRUE(search);
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("pump"));
    ASSERT_TRUE(waitUntil([&] { return rowTexts(gridOf(page)).size() == 3; }))
        << rowTexts(gridOf(page)).join(QLatin1Char('\n')).toStdString();
    server->control("DELETE", QStringLiteral("journal"));
    click(buttonWithToolTip(page, QStringLiteral("Refresh")));
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ViewService/Find")).isEmpty(); }))
        << "the refresh asks the server";
    EXPECT_FALSE(shown(root(), QStringLiteral("FilterConditionsPopup"), 1'000)) << "a refresh opens no popup";
    search = shown<QLineEdit>(page, QStringLiteral("toolBarSearch"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->text(), QStringLiteral("pump"));
    EXPECT_TRUE(waitUntil([&] { return rowTexts(gridOf(page)).size() == 3; }))
        << rowTexts(gridOf(page)).join(QLatin1Char('\n')).toStdString();
    for (const QString &row : rowTexts(gridOf(page)))
        EXPECT_TRUE(row.contains(QStringLiteral("Pump"))) << row.toStdString();
    screenshot(QStringLiteral("refreshed_list"));
}

} // namespace
