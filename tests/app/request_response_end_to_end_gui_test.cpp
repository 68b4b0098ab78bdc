// The response standard action of a request in the running client against the fixture server:
// request 1's page builds the field's input of the custom input registry, and picking the
// facilities inspection (standard action 31, department 3) makes "Facilities" the request's
// organisation unit and asks whether the recipient is to be e-mailed.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "object_page_steps.h"

#include "custom_fields/clear_organisation_unit_input.h"
#include "form/object_inputs.h"
#include "meta/keys/object_key.h"
#include "form/display_fields.h"
#include "form/hierarchy_inputs.h"
#include "meta/values/hierarchy_value.h"
#include "widgets/display/loadable_text_field.h"
#include "pages/object_page.h"
#include "shell/models/routes.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace request_response_end_to_end {

using namespace end_to_end_testing;

// Scrolls the form above `row` until the row shows.
void scrollIntoView(QWidget *row)
{
    // A null row ends the loop at once; otherwise the nearest scroll area above it is used and any
    // outer ones are left alone.
    for (QWidget *up = row ? row->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up)) {
            area->ensureWidgetVisible(row);
            return;
        }
}

class RequestEndToEnd : public ClientEndToEnd {
protected:
    // Signs in and opens request 1's page; none when its form row `name` does not show.
    pages::ObjectPage *openRequest1(const std::string &name)
    {
        startClient();
        signInToHome();
        shell::Routes::clearTabGuard();
        // The returned task is dropped, so nothing here waits for the page to open; the wait below
        // does that.
        static_cast<void>(shell::Routes::showObject(
            shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("R-1"),
            meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Request, {.id = 1}))));
        auto *page = qobject_cast<pages::ObjectPage *>(shown(root(), QStringLiteral("objectPage")));
        // The page is tested first, so the lambda never dereferences null. A settled page without
        // the row still counts as a failure once the wait runs out.
        if (!page || !waitUntil([&] { return app_testing::settled(*page) && app_testing::formRow(*page, name); }))
            return nullptr;
        scrollIntoView(app_testing::formRow(*page, name));
        return page;
    }
};

// Follows one pick through to the wire: the change callback sets the unit and raises the question,
// the answer lands in the record as a flag, and the save sends all three. Nothing may reach the
// server as an update before the save.
TEST_F(RequestEndToEnd, TheResponseStandardActionBringsItsOrganisationUnitAndTheEmailQuestion)
{
    pages::ObjectPage *page = openRequest1("StdActionID");
    ASSERT_TRUE(page);
    form::RecordField *row = app_testing::formRow(*page, "StdActionID");
    custom_fields::ClearOrganisationUnitInput *input = nullptr;
    // The input may be built after its row, so the search is repeated; the assignment inside the
    // condition keeps the pointer found.
    ASSERT_TRUE(waitUntil([&] { return (input = row->findChild<custom_fields::ClearOrganisationUnitInput *>()) != nullptr; }))
        << "the registry's input of the request's standard action";

    // The facilities inspection picked: the object input's own change (the selector's list of
    // standard actions is the lists' matter).
    const std::size_t loads = std::size_t(server->journal(QStringLiteral("StandardActionService/GetStandardAction")).size());
    // Calls the change handler directly with the key of standard action 31, as a pick would,
    // without opening a selector.
    input->input()->onChanged(meta::objectKeyFor(miravolt_api::ObjectType_StandardAction, {.id = 31}));

    const QString question = QStringLiteral("The Organisation Unit has changed. Do you want to email the recipient?");
    ASSERT_TRUE(waitUntil([&] { return textShown(question); }))
        << topTexts().toStdString() << "\nstandard action loads: "
        << server->journal(QStringLiteral("StandardActionService/GetStandardAction")).size() - loads;
    // The request's organisation unit is the standard action's department, by name.
    form::RecordField *unitRow = app_testing::formRow(*page, "OrganisationUnitID");
    // The cast gives null when the field is empty or holds another kind of value, which the
    // assertion below catches before the value is read.
    const auto unit = std::dynamic_pointer_cast<const meta::HierarchyValue>(unitRow->fieldState().currentValue());
    ASSERT_TRUE(unit && unit->value()) << "a node of the unit's hierarchy, as the form holds it";
    EXPECT_EQ(unit->value()->objecttype(), miravolt_api::ObjectType_OrganisationUnit);
    EXPECT_EQ(unit->value()->int32value(), 3);
    scrollIntoView(unitRow);
    // Declared outside the wait so that the failure message can still tell what text the input
    // last showed.
    form::SimpleHierarchyInput *shownUnit = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        // Reset at each poll, so a pointer to an input that has since been replaced or hidden is
        // not kept.
        shownUnit = nullptr;
        for (auto *input : unitRow->findChildren<form::SimpleHierarchyInput *>())
            if (input->isVisible())
                shownUnit = input;
        // The name can arrive later than the id checked above, so the text counts once the field
        // has stopped loading. The chain of null checks lets a half-built input simply mean "not
        // yet".
        return shownUnit && shownUnit->display() && shownUnit->display()->field() &&
               shownUnit->display()->field()->isVisible() && !shownUnit->display()->field()->state().loading &&
               shownUnit->display()->field()->state().text == QStringLiteral("Facilities");
    })) << (shownUnit && shownUnit->display() && shownUnit->display()->field()
                ? shownUnit->display()->field()->state().text.toStdString()
                : std::string("no unit input"));
    screenshot(QStringLiteral("request_response_email_question"));
    QAbstractButton *confirm = nullptr;
    // The button is looked for in a dialog first and then in the main window, so the test holds
    // for either way of showing the question.
    ASSERT_TRUE(waitUntil([&] {
        return (confirm = dialogButton(QStringLiteral("Confirm"))) || (confirm = buttonWith(root(), QStringLiteral("Confirm")));
    }));
    click(confirm);
    EXPECT_TRUE(waitUntil([&] { return !textShown(question); }));
    // Confirming answers the question but does not save, so the page must still count as edited.
    EXPECT_TRUE(page->hasUnsavedChanges()) << "the unit waits for the save";
    ASSERT_TRUE(waitUntil([&] {
        // The record's value is a variant: testing for a bool first keeps std::get from throwing
        // while the flag is not there yet.
        const meta::LooseValue flag = unitRow->fieldState().record()["sendEmail"];
        return std::holds_alternative<bool>(flag) && std::get<bool>(flag);
    })) << "the answer kept for the save";

    // Saved: the new unit and standard action in the change set, the flag beside it.
    save(page);
    // The save runs asynchronously; the server's journal shows when the update has arrived.
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("RequestService/UpdateRequest")).isEmpty(); }));
    const QJsonObject sent =
        server->journal(QStringLiteral("RequestService/UpdateRequest")).last().toObject()["request"].toObject();
    const QJsonArray changes = sent["Changes"].toArray();
    EXPECT_TRUE(changes.contains(QStringLiteral("OrganisationUnitID"))) << QJsonDocument(sent).toJson().toStdString();
    EXPECT_TRUE(changes.contains(QStringLiteral("StdActionID")));
    // The flag lives in the form's record under this name but is no field of the request, so it
    // must not be listed as a change; it travels as SendEmail beside the list.
    EXPECT_FALSE(changes.contains(QStringLiteral("sendEmail")));
    // A missing key also reads as false, so this proves that the flag was sent and is true.
    EXPECT_TRUE(sent["SendEmail"].toBool());
}

// A new organisation unit picked in the unit's own field: the assignment note ("Assign
// Organisational Unit") and the e-mail question, both kept for the save, which sends the note
// in the change set and the flag beside it.
TEST_F(RequestEndToEnd, ANewOrganisationUnitOfARequestTakesANoteAndTheEmailFlagToTheSave)
{
    pages::ObjectPage *page = openRequest1("OrganisationUnitID");
    ASSERT_TRUE(page);
    form::RecordField *unitRow = app_testing::formRow(*page, "OrganisationUnitID");
    scrollIntoView(unitRow);
    // Replaces the hierarchy browser with a coroutine that answers at once with unit 3,
    // "Facilities", as if the user had pressed Select. The setter returns the browser it replaced,
    // kept here for restoring.
    const form::HierarchyBrowser previous =
        form::setHierarchyBrowser([](form::HierarchyBrowserRequest) -> QCoro::Task<std::optional<form::HierarchySelection>> {
            form::HierarchySelection facilities;
            *facilities.header.mutable_objectkey() = meta::objectKeyFor(miravolt_api::ObjectType_OrganisationUnit, {.id = 3});
            facilities.header.set_objectname("Facilities");
            facilities.action = QStringLiteral("Select");
            co_return facilities;
        });
    // Runs on any exit from the test, including a failed ASSERT, which returns early; otherwise
    // later tests in the same process would get this browser. It is declared after what it
    // captures, so that is still alive when it runs.
    const auto restore = qScopeGuard([&] { form::setHierarchyBrowser(previous); });
    form::SimpleHierarchyInput *input = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        input = nullptr;
        for (auto *each : unitRow->findChildren<form::SimpleHierarchyInput *>())
            if (each->isVisible())
                input = each;
        return input != nullptr;
    }));
    // Keyboard focus needs an active window, and the typing further down goes to the focused
    // widget.
    root()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root()));
    // A real click on the input, unlike the direct callback of the test above, so the input itself
    // has to call the browser.
    QTest::mouseClick(input, Qt::LeftButton, {}, input->rect().center());

    // The note: the user writes the comments and submits.
    ASSERT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Assign Organisational Unit")); })) << topTexts().toStdString();
    form::RecordField *comments = nullptr;
    // The note's form lies outside the unit's row, so the whole window is searched by field name.
    // The height test passes over a row that counts as visible but is still folded to nothing.
    ASSERT_TRUE(waitUntil([&] {
        comments = nullptr;
        for (auto *row : root()->findChildren<form::RecordField *>())
            if (row->isVisible() && row->fieldState().field().name() == "Comments" && row->height() > 1)
                comments = row;
        return comments != nullptr;
    })) << "the note's comments";
    EXPECT_TRUE(textShown(QStringLiteral("Assign Date")));
    screenshot(QStringLiteral("request_unit_note"));
    comments->focusInput();
    // The focus may go to an editor inside the row, so any descendant will do. Typing before this
    // holds would send the keys to another widget.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && comments->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Handed to facilities"));
    QAbstractButton *submit = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Narrows the search to the note's dialog, so that a Save button elsewhere in the main
        // window is not pressed. A note in a window of its own gives that window; one drawn inside
        // the main window gives its parent, or the outermost "dialogBarrier" above it, as the loop
        // runs on to the top.
        QWidget *dialog = comments->window() == root() ? comments->parentWidget() : comments->window();
        for (QWidget *above = comments; above; above = above->parentWidget())
            if (above->objectName() == QLatin1String("dialogBarrier"))
                dialog = above;
        return (submit = buttonWith(dialog, QStringLiteral("Save"))) != nullptr;
    })) << topTexts().toStdString();
    click(submit);

    const QString question = QStringLiteral("The Organisation Unit has changed. Do you want to email the recipient?");
    // The e-mail question follows the submitted note, so it is awaited only after the click on
    // Save.
    ASSERT_TRUE(waitUntil([&] { return textShown(question); })) << topTexts().toStdString();
    QAbstractButton *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (confirm = dialogButton(QStringLiteral("Confirm"))) || (confirm = buttonWith(root(), QStringLiteral("Confirm")));
    }));
    click(confirm);
    ASSERT_TRUE(waitUntil([&] { return !textShown(question); }));
    ASSERT_TRUE(waitUntil([&] {
        const meta::LooseValue flag = unitRow->fieldState().record()["sendEmail"];
        return std::holds_alternative<bool>(flag) && std::get<bool>(flag);
    })) << "the answer kept for the save";

    save(page);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("RequestService/UpdateRequest")).isEmpty(); }));
    const QJsonObject sent =
        server->journal(QStringLiteral("RequestService/UpdateRequest")).last().toObject()["request"].toObject();
    const QJsonArray changes = sent["Changes"].toArray();
    EXPECT_TRUE(changes.contains(QStringLiteral("OrganisationUnitID"))) << QJsonDocument(sent).toJson().toStdString();
    // The note is listed as a change under its own name, and its content is read from "Updated"
    // under the same name.
    EXPECT_TRUE(changes.contains(QStringLiteral("NewAssignRequest")));
    const QJsonObject note = sent["Updated"].toObject()["NewAssignRequest"].toObject();
    // A missing number reads as 0, so 1 shows that the note really carries the id of the opened
    // request.
    EXPECT_EQ(note["RequestID"].toInt(), 1);
    EXPECT_EQ(note["Comments"].toString(), QStringLiteral("Handed to facilities")) << QJsonDocument(note).toJson().toStdString();
    EXPECT_TRUE(sent["SendEmail"].toBool());
}

} // namespace request_response_end_to_end
