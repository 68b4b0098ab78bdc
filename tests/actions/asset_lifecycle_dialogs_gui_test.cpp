// The asset lifecycle dialogs on a navigator against the fixture server: "Split Asset" with its
// balance, unit and buttons; "Replace Asset" with its two candidate lists and the change marks;
// "Retire Asset" as a box or a page.
#include "actions/asset_lifecycle_dialogs.h"

#include "commands/command_dependencies.h"
#include "form/combo_box.h"
#include "record/header_service.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"

#include "lists/wait_until.h"
#include "meta/keys/object_key.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QListView>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace asset_lifecycle_dialogs_gui_test {

using lists_testing::waitUntil;
using namespace std::chrono_literals;

miravolt_api::ObjectKey assetKey(int id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id});
}

// Members are built in declaration order, so m_previous, declared last, copies the installed
// dependencies once the session and the navigator exist, and before the constructor body installs
// the dialogs. The destructor body puts that copy back while the session and the navigator are
// still alive. Moving m_previous or the install call changes what is restored.
class AssetLifecycleDialogsTest : public ::testing::Test {
protected:
    AssetLifecycleDialogsTest() : m_previous(commands::CommandDependencies::current())
    {
        // The server is one object shared by the tests, and they check exact journal contents,
        // such as two GetTypesForReplacement calls or no GetObjectHeaders call at all. Entries
        // from an earlier test would upset those checks.
        server.reset();
        actions::installAssetLifecycleDialogs();
        navigator.resize(1000, 800);
        page = new QWidget;
        navigator.push(page);
        navigator.show();
        // A constructor cannot hold a fatal ASSERT, so a window that never gets exposed is only
        // recorded here and the test body still runs. The wait matters because the helpers below
        // look only at visible widgets.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }
    ~AssetLifecycleDialogsTest() override { commands::CommandDependencies::install(m_previous); }

    // Searches the whole tree under the navigator and returns the first visible D, or null. Null
    // is a normal answer while a dialog is still opening, which lets the tests poll this inside
    // waitUntil.
    template <typename D>
    D *shown()
    {
        for (D *dialog : navigator.findChildren<D *>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // The caption must match exactly, and hidden buttons are passed over. Null comes back when
    // nothing matches, so the split test asserts its buttons once before it clicks one.
    QAbstractButton *button(const QString &text)
    {
        for (QAbstractButton *at : navigator.findChildren<QAbstractButton *>())
            if (at->isVisible() && at->text() == text)
                return at;
        return nullptr;
    }

    // Takes the first visible label whose object name is "title". The page underneath is a bare
    // QWidget without labels, so it cannot supply a title by mistake. With no visible title the
    // result is a null string, which compares equal to "".
    QString title()
    {
        for (QLabel *label : navigator.findChildren<QLabel *>(QStringLiteral("title")))
            if (label->isVisible())
                return label->text();
        return {};
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    // The user name matters to the retire test, which expects it in the "retired by" field in
    // place of the name in the command.
    testing_support::FixtureSession session{server, {.applicationUsername = "DREYES"}};
    widgets::Navigator navigator;
    QWidget *page = nullptr;

private:
    commands::CommandDependencies m_previous;
};

TEST_F(AssetLifecycleDialogsTest, SplitBalancesTheMeasurementsShowsTheUnitAndSendsWhatWasTypedLast)
{
    // The second argument is the workstation flag; the retire test passes its own variable of that
    // name to get the box or the page.
    const widgets::ScopedLayoutState layout(false, true);
    // Time stands still until advance() is called. The test can therefore choose whether the
    // delayed balance has run before a click, and can compare the opening moment exactly with
    // clock.now().
    testing_support::FakeClock clock;
    auto command = std::make_shared<miravolt_api::SplitAssetCommand>();
    command->mutable_newmeasurementforcurrentasset()->set_value(100);
    command->mutable_lasttrandate()->set_seconds(1706745600);
    std::vector<miravolt_api::SplitAssetCommand> confirmed;
    // The task stays pending while the dialog is open, so it is started rather than awaited and
    // the test works the widgets meanwhile. The command is shared with the dialog, which is how
    // edits can be read from it before "Split" is pressed.
    auto showing = testing_support::startTask(commands::CommandDependencies::current().splitAssetDialog(
        page, {.command = command,
               .assetType = std::make_shared<const miravolt_api::ObjectKey>(
                   meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = 3})),
               .currentMeasurement = 100,
               .confirm = [&](const miravolt_api::SplitAssetCommand &sent) { confirmed.push_back(sent); }}));
    actions::SplitAssetView *view = nullptr;
    // The assignment inside the condition keeps the pointer found by the last poll, so view is set
    // once the wait succeeds. ASSERT stops the test before a null view is used.
    ASSERT_TRUE(waitUntil([&] { return (view = shown<actions::SplitAssetView>()) != nullptr; }));
    EXPECT_EQ(title(), "Split Asset");
    ASSERT_TRUE(button(QStringLiteral("Cancel")));
    ASSERT_TRUE(button(QStringLiteral("Split")));
    EXPECT_TRUE(view->currentMeasurement()->isReadOnly());
    EXPECT_EQ(view->currentMeasurement()->text(), "100.00");
    EXPECT_EQ(view->newAssetField()->text(), "0.00");
    EXPECT_GE(view->notes()->minimumHeight(), 150);
    // The caption follows from the asset type, key 3, which the view looks up after opening, so it
    // has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return view->unitCaption() == QLatin1String("m"); })) << "Pump is measured in m";

    // Without selecting first, the typed digits would be added to the text already there instead
    // of replacing it.
    view->currentAssetField()->selectAll();
    QTest::keyClicks(view->currentAssetField(), QStringLiteral("30"));
    // Typing alone does not balance the fields; the delay has to pass. Then the other field gets
    // the rest, 100 - 30 = 70, and both texts take two decimals.
    clock.advance(1s);
    EXPECT_EQ(view->currentAssetField()->text(), "30.00");
    EXPECT_EQ(view->newAssetField()->text(), "70.00");
    QTest::keyClicks(view->notes(), QStringLiteral("Half the main"));
    // Notes reach the shared command as they are typed, with neither a clock step nor a click in
    // between.
    EXPECT_EQ(command->comments().value(), "Half the main");
    testing_support::saveScreenshot(&navigator, QStringLiteral("split_asset_dialog"));

    // Typed just before "Split": the balance runs first, and never below nothing.
    view->newAssetField()->selectAll();
    // The clock is not advanced here, so the balance is still pending when "Split" is clicked and
    // the click has to run it first. The -50 is raised to 0, and the current asset gets 100 - 0 =
    // 100, not the 30 typed earlier.
    QTest::keyClicks(view->newAssetField(), QStringLiteral("-50"));
    QTest::mouseClick(button(QStringLiteral("Split")), Qt::LeftButton);
    // The callback has run by the time mouseClick returns, so there is no wait. ASSERT guards the
    // indexing of confirmed[0] that follows.
    ASSERT_EQ(confirmed.size(), 1u) << "confirmed at once";
    EXPECT_DOUBLE_EQ(confirmed[0].newmeasurementfornewasset().value(), 0);
    EXPECT_DOUBLE_EQ(confirmed[0].newmeasurementforcurrentasset().value(), 100);
    EXPECT_EQ(confirmed[0].lasttrandate().seconds(), 1706745600);
    // Confirming and closing are separate steps: the task completes only after the dialog has
    // gone, which may take further events.
    ASSERT_TRUE(waitUntil([&] { return showing.isDone(); }));

    // No type key: no unit; the date starts at the opening moment and a pick writes it.
    auto bare = std::make_shared<miravolt_api::SplitAssetCommand>();
    actions::SplitAssetView untyped({.command = bare, .currentMeasurement = 5});
    EXPECT_EQ(untyped.unitCaption(), "");
    EXPECT_EQ(untyped.balance().transactionDate().seconds(), clock.now().toSecsSinceEpoch());
    // The opening moment lives only in the balance. The command's own date stays unset until a
    // pick, so reading has_lasttrandate() tells a chosen date from a merely displayed one.
    EXPECT_FALSE(bare->has_lasttrandate());
    google::protobuf::Timestamp picked;
    picked.set_seconds(1700000000);
    untyped.pickTransactionDate(picked);
    EXPECT_EQ(bare->lasttrandate().seconds(), 1700000000);

    // A type the server does not know: no unit either.
    server.control("DELETE", QStringLiteral("journal"));
    actions::SplitAssetView unknown({.command = bare,
                                     .assetType = std::make_shared<const miravolt_api::ObjectKey>(
                                         meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = 999})),
                                     .currentMeasurement = 5});
    // The journal was emptied just before this view was made, so a GetAssetType entry now belongs
    // to its lookup and not to that of the first dialog.
    ASSERT_TRUE(waitUntil([&] { return !server.journal(QStringLiteral("AssetTypeService/GetAssetType")).isEmpty(); }));
    // The caption is also empty before the answer arrives. Letting the pending events run gives
    // the reply a chance to reach the view, so that the check below says something about the
    // failed lookup.
    testing_support::processPendingEvents();
    EXPECT_EQ(unknown.unitCaption(), "");
}

// One list is usable at a time, and only that one writes to the command. The dialog opens with the
// types list usable; each change of the choice reloads both lists and moves the writing to the
// other field.
TEST_F(AssetLifecycleDialogsTest, ReplaceWritesTheUsableListsFirstEntryAndMarksWhatChanged)
{
    const widgets::ScopedLayoutState layout(false, true);
    auto command = std::make_shared<miravolt_api::ReplaceAssetCommand>();
    *command->mutable_originalassetobjectkey() = assetKey(4);
    std::vector<miravolt_api::ReplaceAssetCommand> confirmed;
    auto showing = testing_support::startTask(commands::CommandDependencies::current().replaceAssetDialog(
        page, {.command = command,
               .existingAssetName = QStringLiteral("Inlet Pump 2"),
               .confirm = [&](const miravolt_api::ReplaceAssetCommand &sent) { confirmed.push_back(sent); }}));
    actions::ReplaceAssetView *view = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (view = shown<actions::ReplaceAssetView>()) != nullptr; }));
    EXPECT_EQ(title(), "Replace Asset");
    // comboBox() is null until its list has loaded, so both are awaited before either is used.
    ASSERT_TRUE(waitUntil([&] { return view->typesList()->comboBox() && view->assetsList()->comboBox(); }));
    EXPECT_EQ(command->updatedassettypeid().value(), 1) << "the first type, Site";
    EXPECT_TRUE(view->typesList()->property("changedMark").toBool());
    EXPECT_FALSE(command->has_updatedassetobjectkey()) << "the read-only list writes nothing";
    auto *assets = static_cast<form::ComboBoxBase *>(view->assetsList()->comboBox());
    EXPECT_FALSE(assets->isEnabled());
    EXPECT_EQ(assets->closedText(), " Inlet Pump 1") << "a read-only list still shows its choice";
    EXPECT_EQ(assets->toolTip(), " Inlet Pump 1");
    // An entry's tooltip in the open list adds the key to the name: the 3 here is the same id that
    // is written to the command once this list becomes usable.
    EXPECT_EQ(assets->menuView()->model()->index(0, 0).data(Qt::ToolTipRole).toString(), "Inlet Pump 1: 3");
    const QScreen *screen = assets->screen();
    ASSERT_TRUE(screen);
    // The height is cut to whole pixels: a screen 1080 high gives 432.
    EXPECT_EQ(assets->options().maxHeight, int(screen->size().height() * 0.4)) << "the open list's height";

    view->newAssetChoice()->click();
    // Switching away from the types does not clear the field. It stays present with the value 0,
    // which differs from the unset field of a dialog whose list never wrote.
    EXPECT_TRUE(command->has_updatedassettypeid());
    EXPECT_EQ(command->updatedassettypeid().value(), 0);
    // The asset is written only after the reloaded list has arrived, unlike the type's 0, which is
    // there as soon as click() returns.
    ASSERT_TRUE(waitUntil([&] { return command->has_updatedassetobjectkey(); }));
    EXPECT_EQ(command->updatedassetobjectkey().int32value(), 3);
    ASSERT_TRUE(waitUntil([&] { return view->typesList()->comboBox() != nullptr; }));
    // Two calls each: one load on opening and one after the switch. The waits above come first so
    // that both reloads are already in the journal.
    EXPECT_EQ(server.journal(QStringLiteral("AssetService/GetTypesForReplacement")).size(), 2);
    EXPECT_EQ(server.journal(QStringLiteral("AssetService/GetAssetsForReplacement")).size(), 2);
    EXPECT_EQ(command->updatedassettypeid().value(), 0) << "the types list is read-only now";
    testing_support::saveScreenshot(&navigator, QStringLiteral("replace_asset_dialog"));

    view->reuseChoice()->click();
    // The mirror of the first switch: the asset's id drops to 0 at once, and the type comes back
    // as 1 after another load.
    EXPECT_EQ(command->updatedassetobjectkey().int32value(), 0);
    ASSERT_TRUE(waitUntil([&] { return command->updatedassettypeid().value() == 1; }));

    // The amounts: typed and restored, "0.00" goes out as 0 without its mark.
    view->proceeds()->selectAll();
    QTest::keyClicks(view->proceeds(), QStringLiteral("12.5x"));
    EXPECT_EQ(view->proceeds()->text(), "12.5") << "digits and a point only";
    EXPECT_TRUE(view->proceeds()->property("changedMark").toBool());
    view->proceeds()->selectAll();
    QTest::keyClicks(view->proceeds(), QStringLiteral("0.00"));
    // The mark depends on the amount compared with the opening one, not on whether the field was
    // touched, so typing the old amount again removes it.
    EXPECT_FALSE(view->proceeds()->property("changedMark").toBool());
    QTest::mouseClick(button(QStringLiteral("Replace")), Qt::LeftButton);
    ASSERT_EQ(confirmed.size(), 1u);
    // A touched amount goes out even when it is back at 0, while the cost, which was never typed
    // in, stays unset.
    ASSERT_TRUE(confirmed[0].has_proceeds());
    EXPECT_DOUBLE_EQ(confirmed[0].proceeds().value(), 0);
    EXPECT_FALSE(confirmed[0].has_cost());
    EXPECT_TRUE(confirmed[0].has_replacementdate());
    ASSERT_TRUE(waitUntil([&] { return showing.isDone(); }));
}

TEST_F(AssetLifecycleDialogsTest, ReplaceShowsNoDataForAnAssetWithoutCandidatesAndNothingForAFailedLoad)
{
    const widgets::ScopedLayoutState layout(false, true);
    // Asset 8 loads properly but has no candidates; for 999 the load itself fails. The two must
    // look different: a disabled box with a text against no box at all.
    for (const int id : {8, 999}) {
        SCOPED_TRACE(id);
        auto command = std::make_shared<miravolt_api::ReplaceAssetCommand>();
        *command->mutable_originalassetobjectkey() = assetKey(id);
        actions::ReplaceAssetView view({.command = command});
        // Waiting for "no longer loading" covers success and failure alike. Waiting for a combo
        // box would time out for 999, which never gets one.
        ASSERT_TRUE(waitUntil([&] {
            return view.typesList()->state().status() != commands::ObjectHeaderListState::Status::Loading &&
                   view.assetsList()->state().status() != commands::ObjectHeaderListState::Status::Loading;
        }));
        if (id == 8) {
            auto *types = static_cast<form::ComboBoxBase *>(view.typesList()->comboBox());
            ASSERT_TRUE(types);
            EXPECT_FALSE(types->isEnabled());
            EXPECT_EQ(types->closedText(), "No data available");
        } else {
            EXPECT_FALSE(view.typesList()->comboBox()) << "an empty place";
            EXPECT_FALSE(view.assetsList()->comboBox());
        }
        // Writing the first entry needs an entry, so neither an empty list nor a failed one may
        // put a type into the command.
        EXPECT_FALSE(command->has_updatedassettypeid()) << "the field stays as it was";
    }
}

TEST_F(AssetLifecycleDialogsTest, RetireIsABoxNamedAfterTheHeldHeaderOrAPageAndSendsOnRetire)
{
    // The box takes its name from a header that is already held and does not fetch one, so it has
    // to be loaded before the dialog opens.
    ASSERT_TRUE(testing_support::runTask(record::fetchHeader(miravolt_api::ObjectType_Asset, 4)));
    for (const bool workstation : {true, false}) {
        SCOPED_TRACE(workstation);
        const widgets::ScopedLayoutState layout(false, workstation);
        auto command = std::make_shared<miravolt_api::RetireAssetCommand>();
        command->set_assetid(4);
        command->mutable_retirementdate()->set_seconds(1706745600);
        command->mutable_retirementreason()->set_value("Worn out");
        command->mutable_retiredby()->set_value("JSMITH");
        std::vector<miravolt_api::RetireAssetCommand> sent;
        auto showing = testing_support::startTask(commands::CommandDependencies::current().retireAssetDialog(
            page, {.command = command,
                   .asset = std::make_shared<const miravolt_api::ObjectKey>(assetKey(4)),
                   .retire = [&](const miravolt_api::RetireAssetCommand &edited) { sent.push_back(edited); }}));
        actions::RetireAssetDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = shown<actions::RetireAssetDialog>()) != nullptr; }));
        widgets::ResponsiveDialogView *view = nullptr;
        // Starts at the dialog and climbs to the nearest enclosing ResponsiveDialogView, which
        // carries the width and the app bar. The same climb serves the box and the page.
        for (QWidget *at = dialog; at && !view; at = at->parentWidget())
            view = qobject_cast<widgets::ResponsiveDialogView *>(at);
        ASSERT_TRUE(view);
        if (workstation) {
            EXPECT_EQ(title(), "Retire Inlet Pump 2");
            // With the navigator 1000 pixels wide this is 360.
            EXPECT_EQ(view->width(), int(navigator.window()->width() * 0.36));
            testing_support::saveScreenshot(&navigator, QStringLiteral("retire_asset_dialog"));
        } else {
            // The page keeps the general title even though the asset's header is held; only the
            // box uses the name.
            EXPECT_EQ(title(), "Retire Asset");
            EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("backButton")));
        }
        EXPECT_EQ(dialog->reason()->text(), "Worn out");
        EXPECT_EQ(dialog->retiredBy()->text(), "DREYES") << "the signed-in user, not the record's";
        dialog->reason()->clear();
        QTest::mouseClick(button(QStringLiteral("Retire")), Qt::LeftButton);
        ASSERT_EQ(sent.size(), 1u);
        // An emptied reason is sent as a present, empty value, not as an unset field, so clearing
        // the text is distinguishable from leaving it out.
        EXPECT_TRUE(sent[0].has_retirementreason());
        EXPECT_EQ(sent[0].retirementreason().value(), "");
        EXPECT_EQ(sent[0].retirementdate().seconds(), 1706745600);
        ASSERT_TRUE(waitUntil([&] { return showing.isDone(); }));
    }
}

TEST_F(AssetLifecycleDialogsTest, ARetireBoxWithoutAHeldHeaderIsTitledRetireAlone)
{
    const widgets::ScopedLayoutState layout(false, true);
    auto command = std::make_shared<miravolt_api::RetireAssetCommand>();
    command->set_assetid(998);
    auto showing = testing_support::startTask(commands::CommandDependencies::current().retireAssetDialog(
        page, {.command = command, .asset = std::make_shared<const miravolt_api::ObjectKey>(assetKey(998))}));
    ASSERT_TRUE(waitUntil([&] { return shown<actions::RetireAssetDialog>() != nullptr; }));
    // The box title is "Retire " followed by the name. Without a held header the name is empty and
    // the trailing blank remains.
    EXPECT_EQ(title(), "Retire ");
    EXPECT_TRUE(server.journal(QStringLiteral("ViewService/GetObjectHeaders")).isEmpty()) << "no call for the title";
    QTest::mouseClick(button(QStringLiteral("Cancel")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return showing.isDone(); }));
}

} // namespace asset_lifecycle_dialogs_gui_test
