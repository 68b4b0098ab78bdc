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
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace request_response_end_to_end {

using namespace end_to_end_testing;

TEST_F(ClientEndToEnd, TheResponseStandardActionBringsItsOrganisationUnitAndTheEmailQuestion)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showObject(
        shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("R-1"),
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Request, {.id = 1}))));
    auto *page = qobject_cast<pages::ObjectPage *>(shown(root(), QStringLiteral("objectPage")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page) && app_testing::formRow(*page, "StdActionID"); }));
    form::RecordField *row = app_testing::formRow(*page, "StdActionID");
    custom_fields::ClearOrganisationUnitInput *input = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (input = row->findChild<custom_fields::ClearOrganisationUnitInput *>()) != nullptr; }))
        << "the registry's input of the request's standard action";
    for (QWidget *above = row->parentWidget(); above; above = above->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(above)) {
            area->ensureWidgetVisible(row);
            break;
        }

    // The facilities inspection picked: the object input's own change (the selector's list of
    // standard actions is the lists' matter).
    const std::size_t loads = std::size_t(server->journal(QStringLiteral("StandardActionService/GetStandardAction")).size());
    input->input()->onChanged(meta::objectKeyFor(miravolt_api::ObjectType_StandardAction, {.id = 31}));

    const QString question = QStringLiteral("The Organisation Unit has changed. Do you want to email the recipient?");
    ASSERT_TRUE(waitUntil([&] { return textShown(question); }))
        << topTexts().toStdString() << "\nstandard action loads: "
        << server->journal(QStringLiteral("StandardActionService/GetStandardAction")).size() - loads;
    // The request's organisation unit is the standard action's department, by name.
    form::RecordField *unitRow = app_testing::formRow(*page, "OrganisationUnitID");
    const auto unit = std::dynamic_pointer_cast<const meta::HierarchyValue>(unitRow->fieldState().currentValue());
    ASSERT_TRUE(unit && unit->value()) << "a node of the unit's hierarchy, as the form holds it";
    EXPECT_EQ(unit->value()->objecttype(), miravolt_api::ObjectType_OrganisationUnit);
    EXPECT_EQ(unit->value()->int32value(), 3);
    for (QWidget *above = unitRow->parentWidget(); above; above = above->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(above)) {
            area->ensureWidgetVisible(unitRow);
            break;
        }
    form::SimpleHierarchyInput *shownUnit = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        shownUnit = nullptr;
        for (auto *input : unitRow->findChildren<form::SimpleHierarchyInput *>())
            if (input->isVisible())
                shownUnit = input;
        return shownUnit && shownUnit->display() && shownUnit->display()->field() &&
               shownUnit->display()->field()->isVisible() && !shownUnit->display()->field()->state().loading &&
               shownUnit->display()->field()->state().text == QStringLiteral("Facilities");
    })) << (shownUnit && shownUnit->display() && shownUnit->display()->field()
                ? shownUnit->display()->field()->state().text.toStdString()
                : std::string("no unit input"));
    screenshot(QStringLiteral("request_response_email_question"));
    QAbstractButton *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (confirm = dialogButton(QStringLiteral("Confirm"))) || (confirm = buttonWith(root(), QStringLiteral("Confirm")));
    }));
    click(confirm);
    EXPECT_TRUE(waitUntil([&] { return !textShown(question); }));
    EXPECT_TRUE(page->hasUnsavedChanges()) << "the unit waits for the save";
    ASSERT_TRUE(waitUntil([&] {
        const meta::LooseValue flag = unitRow->fieldState().record()["sendEmail"];
        return std::holds_alternative<bool>(flag) && std::get<bool>(flag);
    })) << "the answer kept for the save";

    // Saved: the new unit and standard action in the change set, the flag beside it.
    save(page);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("RequestService/UpdateRequest")).isEmpty(); }));
    const QJsonObject sent =
        server->journal(QStringLiteral("RequestService/UpdateRequest")).last().toObject()["request"].toObject();
    const QJsonArray changes = sent["Changes"].toArray();
    EXPECT_TRUE(changes.contains(QStringLiteral("OrganisationUnitID"))) << QJsonDocument(sent).toJson().toStdString();
    EXPECT_TRUE(changes.contains(QStringLiteral("StdActionID")));
    EXPECT_FALSE(changes.contains(QStringLiteral("sendEmail")));
    EXPECT_TRUE(sent["SendEmail"].toBool());
}

} // namespace request_response_end_to_end
