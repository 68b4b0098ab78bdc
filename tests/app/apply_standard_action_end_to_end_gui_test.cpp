// A standard action applied to an action in the running client against the fixture server: a
// new standard action on action 1's page opens the overwrite options over the page, and
// "Continue" sends the ticked overwrites; the action's description follows.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "object_page_steps.h"

#include "actions/overwrite_options_panel.h"
#include "form/object_inputs.h"
#include "meta/keys/object_key.h"
#include "pages/object_page.h"
#include "shell/models/routes.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace apply_standard_action_end_to_end {

using namespace end_to_end_testing;

// The choice is followed through three places: the tick in the options panel, the request in the
// server's journal, and the description the page shows afterwards. Each stage waits for the one
// before, because the client answers asynchronously.
TEST_F(ClientEndToEnd, ANewStandardActionOfAnActionAsksWhatItOverwritesAndSendsTheChoice)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showObject(
        shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Quarterly pump service"),
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 1}))));
    auto *page = qobject_cast<pages::ObjectPage *>(shown(root(), QStringLiteral("objectPage")));
    ASSERT_TRUE(page);
    // The page has to be settled and have the row at the same poll. A row seen while the page
    // still loads could be replaced before it is used.
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page) && app_testing::formRow(*page, "StdActionID"); }));
    form::RecordField *row = app_testing::formRow(*page, "StdActionID");
    form::ObjectInput *input = nullptr;
    // The input is assigned inside the condition, so the successful poll leaves it ready to use
    // and a timeout leaves it null.
    ASSERT_TRUE(waitUntil([&] { return (input = row->findChild<form::ObjectInput *>()) != nullptr; }));
    // Climbs from the row to its nearest scroll area and stops there, so an outer scroll area is
    // left where it is.
    for (QWidget *above = row->parentWidget(); above; above = above->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(above)) {
            area->ensureWidgetVisible(row);
            break;
        }

    // The pump overhaul chosen (the object input's own change).
    input->onChanged(meta::objectKeyFor(miravolt_api::ObjectType_StandardAction, {.id = 21}));
    actions::OverwriteOptionsPanel *panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Only a visible panel counts; a hidden one in the widget tree does not end the wait.
        for (auto *shownPanel : root()->findChildren<actions::OverwriteOptionsPanel *>())
            if (shownPanel->isVisible())
                panel = shownPanel;
        return panel != nullptr;
    })) << topTexts().toStdString();
    click(panel->checkBoxes()[1]); // "Action Description"
    EXPECT_TRUE(panel->checkBoxes()[1]->isChecked());
    screenshot(QStringLiteral("apply_standard_action_overwrite_options"));
    QAbstractButton *continueButton = buttonWith(root(), QStringLiteral("Continue"));
    ASSERT_TRUE(continueButton);
    click(continueButton);

    // The wait also guards the read below, since last() needs a non-empty array.
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ActionService/ApplyStandardAction")).isEmpty(); }));
    const QJsonObject sent =
        server->journal(QStringLiteral("ActionService/ApplyStandardAction")).last().toObject()["request"].toObject();
    EXPECT_EQ(sent["ActionID"].toInt(), 1) << QJsonDocument(sent).toJson().toStdString();
    EXPECT_EQ(sent["StdActionID"].toInt(), 21);
    const QJsonObject options = sent["OverwriteOptions"].toObject();
    EXPECT_TRUE(options["ActionDescription"].toBool());
    // toBool() gives false for a missing key as well, so an unticked option passes whether it is
    // sent as false or left out. The next check is stricter: there the key itself must be absent.
    EXPECT_FALSE(options["ActionType"].toBool());
    EXPECT_FALSE(sent.contains(QStringLiteral("Overwrite")));
    // The record is read again with the standard action's description.
    EXPECT_TRUE(waitUntil([&] {
        // The row is looked up at each poll, so no pointer is kept to a row that the refresh may
        // replace.
        form::RecordField *description = app_testing::formRow(*page, "ActionDescription");
        if (!description)
            return false;
        const meta::LooseValue text = description->fieldState().currentValue()->loosePayload();
        // The payload is a variant, so its type is tested first; std::get would throw on another
        // alternative.
        return std::holds_alternative<std::string>(text) && std::get<std::string>(text) == "Pump overhaul";
    }));
}

} // namespace apply_standard_action_end_to_end
