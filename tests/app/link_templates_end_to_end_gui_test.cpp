// The link templates in the running client against the fixture server: "Link Templates" of
// the drawer's Administration section opens the list of the server's templates, "New Link
// Template" opens the form, and a template filled in there, with Asset and a test record
// chosen in their selectors, is created and validated by the server and listed once its tab
// is closed.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"

#include "admin/link_template_form_state.h"
#include "admin/link_template_management_page.h"
#include "admin/link_template_management_state.h"
#include "admin/new_link_template_form.h"
#include "admin/version_one_uuid.h"
#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "lists/list_item_tile.h"
#include "lists/object_list.h"
#include "lists/object_list_narrow_layout.h"
#include "lists/object_list_view.h"
#include "lists/object_selector.h"
#include "shell/models/drawer_entries.h"
#include "shell/views/app_drawer.h"
#include "widgets/buttons/text_button.h"

#include "miravolt_software/api_v4/custom_hyperlink.pb.h"

#include <QAbstractScrollArea>
#include <QListView>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;
using Field = admin::NewCustomHyperlinkTemplateForm::Field;

// The names the list page shows, row by row (the first column).
QStringList listedNames(admin::CustomHyperlinkTemplateManagementPage *page)
{
    QStringList names;
    for (int item = 0; item < int(page->state().linkDefinitionList().size()); ++item)
        names << page->shownCellText(item, 0);
    return names;
}

// The selector dialog open over the window, once there is one.
lists::ObjectSelectorDialog *selectorDialog(QWidget *root)
{
    lists::ObjectSelectorDialog *dialog = nullptr;
    waitUntil([&] { return (dialog = lists::openObjectSelectorDialog(root)) != nullptr; });
    return dialog;
}

// A tap in the text box of the form's field, as a user opens its selector.
void tapField(admin::NewCustomHyperlinkTemplateForm *form, Field field)
{
    QWidget *editor = form->input(field)->editor();
    auto *area = qobject_cast<QAbstractScrollArea *>(editor);
    click(area ? area->viewport() : editor);
}

// The deletes the program's event loop would have done by now: the table lets go of the cell
// widgets of a row count it no longer shows, and closed tabs' pages go, with deleteLater.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The visible "New Link Template" buttons of the page.
int newTemplateButtons(QWidget *page)
{
    int shown = 0;
    for (QWidget *button : page->findChildren<QWidget *>(QStringLiteral("newLinkTemplateButton")))
        shown += button->isVisible() ? 1 : 0;
    return shown;
}

int callsOf(FixtureServer &server, const char *method)
{
    return int(server.journal(QString::fromLatin1(method)).size());
}

TEST_F(ClientEndToEnd, ALinkTemplateIsCreatedAndValidatedFromTheAdministrationDrawer)
{
    startClient();
    signInToHome();
    screenshot(QStringLiteral("link_templates_home"));

    // The drawer's Administration section unfolds, and its "Link Templates" row opens the page.
    shell::ContextMenuRow *administration = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (administration = drawerRow(root(), shell::DrawerEntry::Administration)) != nullptr;
    })) << "the drawer shows Administration to the demo administrator";
    click(administration);
    shell::ContextMenuRow *linkTemplates = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (linkTemplates = sectionRow(root(), QStringLiteral("Link Templates"))) != nullptr;
    })) << "the unfolded section lists Link Templates";
    screenshot(QStringLiteral("link_templates_drawer"));
    shell::Routes::clearTabGuard();
    click(linkTemplates);

    auto *page = shown<admin::CustomHyperlinkTemplateManagementPage>(
        root(), QStringLiteral("CustomHyperlinkTemplateManagementPage"));
    ASSERT_TRUE(page) << "the drawer entry opens the link template page, not a stand-in";
    EXPECT_FALSE(labelWith(root(), QStringLiteral("not available yet")));
    ASSERT_TRUE(waitUntil([&] { return listedNames(page).size() == 2; })) << listedNames(page).join(", ").toStdString();
    EXPECT_EQ(listedNames(page), (QStringList{"Asset register page", "Drawing on the file server"}));
    EXPECT_EQ(page->shownCellText(0, 1), "Asset");
    EXPECT_EQ(callsOf(*server, "CustomHyperlinkService/GetHyperlinks"), 1);
    EXPECT_TRUE(desktopTabTitles().contains("Link Templates")) << desktopTabTitles().join(", ").toStdString();
    runDeferredDeletes();
    EXPECT_EQ(newTemplateButtons(page), 1) << "the last row's button, once";
    screenshot(QStringLiteral("link_templates_list"));

    // "New Link Template" opens an empty form.
    shell::Routes::clearTabGuard();
    click(shown(page, QStringLiteral("newLinkTemplateButton")));
    auto *form = shown<admin::NewCustomHyperlinkTemplateForm>(root(), QStringLiteral("NewCustomHyperlinkTemplateForm"));
    ASSERT_TRUE(form) << "the button opens the form";
    EXPECT_EQ(form->titleLabel()->text(), "Link Template");
    EXPECT_TRUE(form->actionButtons().empty()) << "nothing to create yet";

    typeIntoEditor(form->input(Field::Name)->editor(), QStringLiteral("Pump handbook"));

    // Asset, chosen in the object type selector.
    tapField(form, Field::ObjectType);
    lists::ObjectSelectorDialog *types = selectorDialog(root());
    ASSERT_TRUE(types) << "a tap on the object type opens its selector";
    auto *asset = shown<lists::ListItemTile>(types, QStringLiteral("objectTypeEntry_Asset"));
    ASSERT_TRUE(asset);
    click(asset);
    widgets::TextButton *select = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (select = types->content()->button("Select")) && !select->isDisabled(); }));
    screenshot(QStringLiteral("link_templates_type_selector"));
    click(select);
    ASSERT_TRUE(waitUntil([&] { return form->state().linkDefinition().objecttype() == miravolt_api::ObjectType_Asset; }));
    EXPECT_EQ(textOf(form->input(Field::ObjectType)->editor()), "Asset");

    // The test record, a row of the assets list.
    ASSERT_TRUE(waitUntil([&] { return !lists::openObjectSelectorDialog(root()); }));
    tapField(form, Field::TestRecord);
    lists::ObjectSelectorDialog *records = selectorDialog(root());
    ASSERT_TRUE(records) << "a tap on the test record opens the assets list";
    QListView *rows = nullptr;
    int row = -1;
    const bool listed = waitUntil([&] {
        auto *view = records->content()->findChild<lists::ObjectListView *>();
        lists::ObjectList *list = view ? view->objectList() : nullptr;
        rows = list && list->narrowLayout() ? list->narrowLayout()->listView() : nullptr;
        row = -1;
        for (int r = 0; rows && rows->model() && r < rows->model()->rowCount(); ++r)
            if (rows->model()->index(r, 0).data().toString() == "Inlet Pump 1")
                row = r;
        return row >= 0;
    });
    screenshot(QStringLiteral("link_templates_record_selector"));
    ASSERT_TRUE(listed) << "the selector lists the assets";
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(row, 0)).center());
    if (!waitUntil([&] { return form->state().testRecord().has_value(); }, 1'000)) {
        // A tap marks the row; "Select" takes it.
        ASSERT_TRUE(waitUntil([&] {
            return records->content()->button("Select") && !records->content()->button("Select")->isDisabled();
        }));
        click(records->content()->button("Select"));
    }
    ASSERT_TRUE(waitUntil([&] { return form->state().testRecord().has_value(); })) << "the row becomes the test record";
    EXPECT_EQ(form->state().testKey().int32value(), 3);

    typeIntoEditor(form->input(Field::Title)->editor(), QStringLiteral("\"Handbook: \" + [AssetDescription]"));
    typeIntoEditor(form->input(Field::Link)->editor(),
                   QStringLiteral("\"https://docs.harbourside.test/handbook/\" + [AssetID]"));
    EXPECT_EQ(form->state().linkDefinition().name(), "Pump handbook");
    ASSERT_EQ(form->actionButtons().size(), 1u);
    EXPECT_EQ(form->actionButtons()[0]->label(), "Create and Validate");
    EXPECT_EQ(form->actionButtons()[0]->button()->toolTip(), "Create and Validate");
    screenshot(QStringLiteral("link_templates_filled_in"));

    // "Create and Validate": the server stores it, then evaluates it against asset 3.
    server->control("DELETE", QStringLiteral("journal"));
    click(form->actionButtons()[0]->button());
    ASSERT_TRUE(waitUntil([&] { return form->state().evaluation().has_value(); })) << topTexts().toStdString();
    const QJsonArray calls = server->journal();
    QStringList methods;
    for (const QJsonValue call : calls)
        if (call.toObject().value("method").toString().startsWith("CustomHyperlinkService/"))
            methods << call.toObject().value("method").toString();
    EXPECT_EQ(methods,
              (QStringList{"CustomHyperlinkService/CreateHyperlink", "CustomHyperlinkService/EvaluateHyperlink"}));
    const QJsonObject created =
        server->journal("CustomHyperlinkService/CreateHyperlink").at(0).toObject().value("request").toObject().value("Definition").toObject();
    EXPECT_EQ(created.value("Name").toString(), "Pump handbook");
    EXPECT_TRUE(admin::isUuidTextOfVersion(created.value("CustomHyperlinkID").toString(), 1))
        << created.value("CustomHyperlinkID").toString().toStdString();
    EXPECT_EQ(created.value("IsAvailableExpression").toString(), "true") << "the empty condition is filled";

    // The form now edits the stored template and shows the server's evaluation.
    ASSERT_TRUE(waitUntil([&] { return form->actionButtons().size() == 1u && form->actionButtons()[0]->label() == "Validate"; }));
    EXPECT_EQ(form->titleLabel()->text(), "Pump handbook");
    auto *title = qobject_cast<QLabel *>(form->besideLabel(Field::Title));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Handbook: Inlet Pump 1");
    auto *link = qobject_cast<QLabel *>(form->besideLabel(Field::Link));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), "https://docs.harbourside.test/handbook/3");
    screenshot(QStringLiteral("link_templates_created"));

    // Back on the list (its tab), the new template is listed.
    ASSERT_TRUE(desktopTabTitles().contains("New link template")) << desktopTabTitles().join(", ").toStdString();
    QPointer<QWidget> formAlive(form);
    closeTab(QStringLiteral("New link template"));
    EXPECT_TRUE(waitUntil([&] { return !formAlive; })) << "the closed tab's page goes a moment later";
    ASSERT_TRUE(waitUntil([&] { return listedNames(page).size() == 3; })) << listedNames(page).join(", ").toStdString();
    EXPECT_EQ(listedNames(page), (QStringList{"Asset register page", "Drawing on the file server", "Pump handbook"}));
    EXPECT_EQ(callsOf(*server, "CustomHyperlinkService/GetHyperlinks"), 1) << "the list reloaded once the form closed";
    EXPECT_FALSE(desktopTabTitles().contains("New link template")) << desktopTabTitles().join(", ").toStdString();
    EXPECT_TRUE(desktopTabTitles().contains("Link Templates"));
    runDeferredDeletes();
    EXPECT_EQ(newTemplateButtons(page), 1);
    screenshot(QStringLiteral("link_templates_list_after"));
}

} // namespace
