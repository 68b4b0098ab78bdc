// The creation commands in the running client against the fixture server, reached from the
// task drawer's "New" group: a standard action of the pump type, made from the asset type's
// page, whose own page then opens; and a condition inspection of an asset, entered in its
// dialog and sent with "Save".
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "meta/keys/object_key.h"
#include "shell/models/routes.h"

#include <QJsonArray>
#include <QLabel>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

// The caption a task row shows.
QString rowCaption(QAbstractButton *row)
{
    // A null row, which newGroupRow gives when it finds nothing, yields an empty caption here, so
    // a caption check then fails as a plain comparison instead of reading through a null pointer.
    auto *label = row ? row->findChild<QLabel *>(QStringLiteral("caption")) : nullptr;
    return label ? label->text() : QString();
}

// The row of `id` in the "New" group of the page's task drawer, the group opened first.
QAbstractButton *newGroupRow(QWidget *page, const QString &id)
{
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    if (!drawer)
        return nullptr;
    QWidget *group = shown(drawer, QStringLiteral("taskGroup_New"));
    if (!group)
        return nullptr;
    // The header is clicked only when this first look finds no row. Later calls for other rows of
    // an already unfolded group therefore leave the header alone. The second look, after the
    // click, drops the 0 and takes the default of that argument.
    QAbstractButton *row = shown<QAbstractButton>(group, QStringLiteral("taskRow:") + id, 0);
    if (!row) {
        click(shown(group, QStringLiteral("groupHeader")));
        row = shown<QAbstractButton>(group, QStringLiteral("taskRow:") + id);
    }
    return row;
}

// The call that creates the action is checked first, then the tab that opens, then the read and
// the form of its page. A failure thus shows which stage broke: the request, the navigation or the
// loading.
TEST_F(ClientEndToEnd, NewStandardActionFromTheAssetTypePageOpensTheNewStandardAction)
{
    startClient();
    signInToHome();
    shell::Routes::clearTabGuard();
    // The id 3 given here must come back as TypeID 3 in the create request below, which ties the
    // new standard action to the type whose drawer was used.
    const meta::RecordKey pump(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = 3}));
    // As a link on a page of the main layout opens it.
    static_cast<void>(shell::Routes::showObject(shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Pump"), pump));
    ASSERT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("Pump")); })) << desktopTabTitles().join(", ").toStdString();
    QWidget *page = shown(root(), QStringLiteral("objectPage"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return fieldEdit(page, "TypeDescription") != nullptr; })) << "the type's form loads";

    QAbstractButton *row = newGroupRow(page, QStringLiteral("new_standard_action"));
    ASSERT_TRUE(row) << "the drawer's New group offers the standard action";
    EXPECT_EQ(rowCaption(row), QStringLiteral("Standard Action"));
    for (const char *other : {"new_asset_type", "new_standard_defect", "new_standard_inspection"})
        EXPECT_TRUE(newGroupRow(page, QString::fromLatin1(other))) << other;
    screenshot(QStringLiteral("new_group_of_asset_type"));

    // The journal is emptied just before the click. Entry 0 of the create call below is then the
    // one this click caused, and a GetStandardAction entry can only come from what happens after
    // it.
    server->control("DELETE", QStringLiteral("journal"));
    shell::Routes::clearTabGuard();
    click(row);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetTypeService/CreateStandardAction")).isEmpty(); }));
    const QJsonObject request =
        server->journal(QStringLiteral("AssetTypeService/CreateStandardAction"))[0].toObject()["request"].toObject();
    EXPECT_EQ(request["TypeID"].toInt(), 3);
    EXPECT_EQ(request["StdActionDescription"].toString(), QStringLiteral("New Standard Action"));
    ASSERT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("New Standard Action")); }))
        << desktopTabTitles().join(", ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("StandardActionService/GetStandardAction")).isEmpty(); }))
        << "the new standard action's page reads it";
    // The asset type's page has the same object name, "objectPage", as the new one, so the name
    // alone does not tell them apart. The page wanted is a visible one with a StdActionDescription
    // editor; if several match, the last one found is kept.
    QWidget *opened = nullptr;
    const bool loaded = waitUntil([&] {
        for (QWidget *candidate : root()->findChildren<QWidget *>(QStringLiteral("objectPage")))
            if (candidate->isVisible() && fieldEdit(candidate, "StdActionDescription"))
                opened = candidate;
        return opened != nullptr;
    });
    // A timeout does not stop the test. It records the methods the server was called with and the
    // texts on screen, which show whether the page never asked for its record or asked and did not
    // show it.
    if (!loaded) {
        QStringList calls;
        for (const QJsonValue &call : server->journal())
            calls << call.toObject()["method"].toString();
        ADD_FAILURE() << "the page shows its form; calls: " << calls.join(", ").toStdString() << " texts: " << topTexts().toStdString();
    }
    // When no page was found the search falls back to the whole window, so fieldEdit is not handed
    // a null page.
    EXPECT_EQ(textOf(fieldEdit(opened ? opened : root(), "StdActionDescription")), QStringLiteral("New Standard Action"));
    screenshot(QStringLiteral("new_standard_action_opened"));
}

TEST_F(ClientEndToEnd, NewConditionInspectionOpensItsDialogAndSaveSendsIt)
{
    // The version is set on the server before the client starts, so that the session signs in with
    // it; changed later, the session would already have read another one.
    server->updateSettings(QJsonObject{{"apiVersion", "4.3.9"}});
    startClient();
    signInToHome();
    openAssetList();
    // The row "Inlet Pump 1" is asset 3, the number expected as AssetObjectKey in the request at
    // the end.
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);

    QAbstractButton *row = newGroupRow(page, QStringLiteral("new_condition_inspection"));
    ASSERT_TRUE(row) << "the drawer's New group offers the condition inspection";
    EXPECT_EQ(rowCaption(row), QStringLiteral("Condition Inspection"));
    // "Asset" opens the new-asset form; "Cancel" closes it.
    QAbstractButton *asset = newGroupRow(page, QStringLiteral("new_asset"));
    ASSERT_TRUE(asset);
    shell::Routes::clearTabGuard();
    click(asset);
    QWidget *assetForm = nullptr;
    // The assignment inside the condition leaves the found form in assetForm for the "Cancel"
    // click. The look passes 0 because waitUntil does the repeating.
    ASSERT_TRUE(waitUntil([&] { return (assetForm = shown(root(), QStringLiteral("NewAssetForm"), 0)) != nullptr; }));
    click(buttonWith(assetForm, QStringLiteral("Cancel")));
    // The form has to be gone before the inspection is opened, or the dialog looked up next would
    // be opened over a form that is still closing.
    EXPECT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("NewAssetForm"), 0); }));
    shell::Routes::clearTabGuard();
    click(row);
    QWidget *dialog = shown(root(), QStringLiteral("CommandForRecordModelPage"));
    ASSERT_TRUE(dialog) << "the inspection's dialog opens";
    QWidget *notes = nullptr;
    // The editor is addressed by a path, the Inspection message and then its field. The same
    // nesting comes back in the request, where the notes are read from the Inspection object.
    ASSERT_TRUE(waitUntil([&] { return (notes = fieldEdit(dialog, "Inspection.InspectionNotes")) != nullptr; }));
    EXPECT_EQ(textOf(fieldEdit(dialog, "Inspection.Inspector")), QStringLiteral("DREYES")) << "the session's user";
    typeIntoEditor(notes, QStringLiteral("Bearing noise"));
    screenshot(QStringLiteral("new_condition_inspection_dialog"));

    // Opening the dialog and its fields makes calls of its own. Clearing the journal after they
    // are done and before "Save" makes entry 0 below the one that "Save" sent.
    server->control("DELETE", QStringLiteral("journal"));
    QAbstractButton *save = buttonWith(dialog, QStringLiteral("Save"));
    ASSERT_TRUE(save);
    click(save);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/NewConditionInspection")).isEmpty(); }))
        << topTexts().toStdString();
    const QJsonObject request =
        server->journal(QStringLiteral("AssetService/NewConditionInspection"))[0].toObject()["request"].toObject();
    EXPECT_EQ(request["AssetObjectKey"].toObject()["int32Value"].toInt(), 3);
    EXPECT_EQ(request["Inspection"].toObject()["InspectionNotes"].toString(), QStringLiteral("Bearing noise"));
    EXPECT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("CommandForRecordModelPage"), 0); })) << "the dialog closes";
    // The form page's close step acts on what lay below the dialog: the asset's tab closes too.
    EXPECT_TRUE(waitUntil([&] { return !desktopTabTitles().contains(QStringLiteral("Inlet Pump 1")); }))
        << desktopTabTitles().join(", ").toStdString();
    screenshot(QStringLiteral("new_condition_inspection_sent"));
}

} // namespace
