// The integration flows in the running client against the fixture server. With the server's
// available features offering two flows, Settings → "Extensions" shows their two entries in the
// extension configuration form's "ConnectionFlows" field; "Connect Fenmarsh Civica Flow" opens
// the flow's dialog with the fixture's flow; an edited text and "Update Flow" send every
// parameter, the hidden ones and the replaced API address included; "Disable Flow" after
// "Enable Flow" shows "Enable Flow" again after the reload.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "admin/connect_flow_page.h"
#include "admin/flows_page.h"
#include "admin/system_options_setting_page.h"
#include "form/simple_text_editing_input.h"
#include "form/simple_text_input.h"
#include "widgets/buttons/icon_button.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

// These two strings pick the load and update calls out of the server's journal. The number of
// entries under each tells the test below how far the page has got.
const QString loadPath = QStringLiteral("GET /api/azureservices/get-azure-flow");
const QString updatePath = QStringLiteral("POST /api/azureservices/update-azure-flow");

// Null means that the page shows no field of that name, which the test uses both to wait for a
// field and to check that a parameter stays hidden.
admin::FlowConfigField *fieldNamed(admin::ConnectFlowPage *page, const std::string &name)
{
    for (admin::FlowConfigField *field : page->fields())
        if (field->name() == name)
            return field;
    return nullptr;
}

TEST_F(ClientEndToEnd, TheExtensionsListTheOfferedFlowsAndAFlowIsEditedEnabledAndDisabled)
{
    // Two flows among the server's features (the whole answer is replaced).
    server->updateSettings(QJsonObject{
        {"availableFeatures", QJsonObject{{"Documents", true}, {"CivicaFlow", true}, {"BrinemoorTech1", true},
                                          {"TindlevaleTech1", false}}}});
    // The client starts only after the features are replaced, so it cannot have read the earlier
    // answer.
    startClient();
    signInToHome();

    shell::Routes::clearTabGuard();
    QWidget *home = shown(root(), QStringLiteral("findToolHeaderView"));
    shell::runDetached(shell::Routes::showSettings(home));
    auto *settings = shown<admin::SystemOptionsSettingPage>(root(), QStringLiteral("SystemOptionsSettingPage"));
    ASSERT_TRUE(settings);
    ASSERT_TRUE(waitUntil([&] { return settings->card(QStringLiteral("Extensions")) != nullptr; }));
    click(settings->card(QStringLiteral("Extensions")));

    admin::FlowsPage *flows = nullptr;
    // The settings view and the flows page inside it are looked up on each poll. While there is no
    // view the page stays null and the wait goes on.
    ASSERT_TRUE(waitUntil([&] {
        QWidget *view = settings->view(QStringLiteral("Extensions"));
        flows = view ? shown<admin::FlowsPage>(view, QStringLiteral("FlowsPage"), 0) : nullptr;
        return flows != nullptr;
    }, 30'000)) << "the ConnectionFlows field hosts the flows list";
    std::vector<admin::FlowTile *> tiles = flows->tiles();
    QStringList captions;
    for (admin::FlowTile *tile : tiles)
        captions << tile->text();
    // Four features were sent, but only two tiles may appear: "Documents" is no flow, and
    // "TindlevaleTech1" is switched off. The order is checked too, so the front tile clicked below
    // is the Civica one.
    EXPECT_EQ(captions, (QStringList{"Connect Fenmarsh Civica Flow", "Connect Brinemoor Tech 1"}));
    EXPECT_FALSE(labelWith(flows, QStringLiteral("not available yet")));
    screenshot(QStringLiteral("flows_list"));

    ASSERT_FALSE(tiles.empty());
    click(tiles.front());
    auto *page = shown<admin::ConnectFlowPage>(root(), QStringLiteral("ConnectFlowPage"));
    ASSERT_TRUE(page) << "the dialog shows the flow form, not a stand-in";
    // The page loads when it starts and its list once more after its first frame.
    ASSERT_TRUE(waitUntil([&] {
        // Waiting for just the first load would let the second arrive in the middle of the edit.
        // Both loads, a built field and an idle model are needed before the form is touched.
        return server->journal(loadPath).size() == 2 && fieldNamed(page, "CustomerName") && !page->model().busy();
    }));
    EXPECT_TRUE(labelWith(page, QStringLiteral("Connect Civica Flow Integration")));
    EXPECT_FALSE(fieldNamed(page, "InternalKey")) << "hidden";
    EXPECT_FALSE(fieldNamed(page, "ApiAddress")) << "hidden";
    EXPECT_TRUE(fieldNamed(page, "EndpointPath"));
    EXPECT_EQ(page->enableButton()->toolTip(), "Enable Flow");
    // Nothing has been typed yet, so the button is not visible because of an edited text.
    ASSERT_TRUE(waitUntil([&] { return page->submitButton()->isVisible(); }))
        << "the out-of-date API address counts as a change";
    screenshot(QStringLiteral("flow_dialog"));

    auto *name = fieldNamed(page, "CustomerName")->input()->findChild<form::SimpleTextEditingInput *>();
    ASSERT_TRUE(name);
    typeIntoEditor(name->editor(), QStringLiteral("Harbourside Borough"));
    // Events still pending from the typing are handled before the click, so that the edit is in
    // place when the flow is sent.
    testing_support::processPendingEvents();
    click(page->submitButton());
    // The journal entry shows only that the update arrived. The page may still be working on the
    // answer, so the model must be idle too.
    ASSERT_TRUE(waitUntil([&] { return server->journal(updatePath).size() == 1 && !page->model().busy(); }));
    const QJsonObject sent = server->journal(updatePath).at(0).toObject().value("request").toObject();
    const QJsonObject flow = sent.value("Flow").toObject();
    EXPECT_EQ(sent.value("OrganisationId").toString(), "6d0c2f7e-3b8a-4c41-9a55-0f5e2d1c7a10");
    const QJsonObject parameters = flow.value("Parameters").toObject();
    // InternalKey and ApiAddress have no field on the page, yet they must be among the eight. An
    // update built from the shown fields alone would lose them.
    EXPECT_EQ(parameters.keys().size(), 8) << "every parameter";
    EXPECT_EQ(parameters.value("CustomerName").toObject().value("value").toString(), "Harbourside Borough");
    EXPECT_EQ(parameters.value("InternalKey").toObject().value("value").toString(), "internal-7");
    EXPECT_EQ(parameters.value("ApiAddress").toObject().value("value").toString(), server->baseUrl().toString())
        << "the current API address replaces the old one";
    // Compared as a JSON value, 50 must still be a number; the text "50" would not be equal.
    EXPECT_EQ(parameters.value("BatchSize").toObject().value("value"), QJsonValue(50));
    EXPECT_EQ(flow.value("TemplateId").toString(), "E49F8856-19DC-4617-BD56-5E881CDB4C4B");
    // The button hides once nothing differs from the stored flow, which now holds both the new
    // name and the current API address.
    ASSERT_TRUE(waitUntil([&] { return !page->submitButton()->isVisible(); })) << "the reload shows the stored flow";

    // One button serves both directions and its tooltip names the next action, so "Disable Flow"
    // means that the flow is now enabled.
    click(page->enableButton());
    ASSERT_TRUE(waitUntil([&] {
        return server->journal(updatePath).size() == 2 && !page->model().busy() &&
               page->enableButton()->toolTip() == "Disable Flow";
    }));
    click(page->enableButton());
    ASSERT_TRUE(waitUntil([&] {
        return server->journal(updatePath).size() == 3 && !page->model().busy() &&
               page->enableButton()->toolTip() == "Enable Flow";
    })) << "the reload after disabling";
    // Updates pile up in the journal: entry 0 is the edit, entry 1 the enabling and entry 2 the
    // disabling checked here.
    EXPECT_FALSE(server->journal(updatePath).at(2).toObject().value("request").toObject().value("Flow").toObject()
                     .value("IsEnabled").toBool());
    screenshot(QStringLiteral("flow_dialog_disabled"));
}

} // namespace
