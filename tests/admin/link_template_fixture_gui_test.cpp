// The link templates against the fixture server: the five calls of the custom hyperlink
// service as the pages send them, and the form's test record chosen from the assets list,
// after which the evaluation is sent with that record's id.
#include "admin/link_template_service.h"
#include "admin/new_link_template_form.h"

#include "form/text_field_cell.h"
#include "lists/object_selector.h"
#include "meta/keys/object_key.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/text_button.h"

#include "../lists/wait_until.h"

#include "miravolt_software/api_v4/custom_hyperlink.pb.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace link_template_fixture_gui_test {

using admin::LinkTemplate;
using lists_testing::waitUntil;
using Field = admin::NewCustomHyperlinkTemplateForm::Field;

// The requests of the journal's calls of `method`.
std::vector<QJsonObject> linkTemplateRequests(testing_support::FixtureServer &server, const QString &method)
{
    std::vector<QJsonObject> requests;
    // A journal entry keeps the sent message as JSON under "request". An entry without it gives an
    // empty object and is still added, so the size of the result equals the number of calls.
    for (const QJsonValue call : server.journal(method))
        requests.push_back(call.toObject().value("request").toObject());
    return requests;
}

TEST(LinkTemplateServiceFixtureTest, TheFiveCallsAgainstTheServer)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    // The server is shared between tests, so it is reset before the session is opened and the list
    // starts from the fixture's own templates.
    server.reset();
    testing_support::FixtureSession session(server);
    admin::ApiLinkTemplateService service;

    const auto listed = testing_support::runTask(service.getHyperlinks());
    // The ASSERT ends the test on a failed load, because the lines below dereference value().
    ASSERT_TRUE(listed.isSuccess()) << listed.error()->toString();
    ASSERT_EQ(listed.value()->size(), 2u);
    EXPECT_EQ((*listed.value())[0].name(), "Asset register page");

    // The new template is a copy of the listed one with another id and name. It keeps the title
    // and link expressions, which is why the evaluation below still yields a title starting with
    // "Register:".
    LinkTemplate created = (*listed.value())[0];
    created.set_customhyperlinkid("0e2f4b1c-3c5d-11ef-8a61-0242ac120002");
    created.set_name("Pump manual");
    ASSERT_TRUE(testing_support::runTask(service.createHyperlink(created)).isSuccess());
    created.set_name("Pump handbook");
    ASSERT_TRUE(testing_support::runTask(service.updateHyperlink(created)).isSuccess());
    miravolt_api::ObjectKey three = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3});
    const auto evaluated = testing_support::runTask(service.evaluateHyperlink(three, created));
    ASSERT_TRUE(evaluated.isSuccess());
    EXPECT_EQ(evaluated.value()->value().title(), "Register: Inlet Pump 1");
    EXPECT_EQ(evaluated.value()->value().link(), "https://assets.harbourside.test/register/3");
    ASSERT_TRUE(testing_support::runTask(service.deleteHyperlink(created.customhyperlinkid())).isSuccess());
    // The same id is deleted a second time on purpose: the server must have forgotten it, and its
    // refusal must arrive as a failed result with a readable text.
    const auto failed = testing_support::runTask(service.deleteHyperlink(created.customhyperlinkid()));
    ASSERT_TRUE(failed.isFailure()) << "deleted already";
    EXPECT_NE(failed.error()->toString().find("not found"), std::string::npos) << failed.error()->toString();

    const std::vector<QJsonObject> deletes = linkTemplateRequests(server, "CustomHyperlinkService/DeleteHyperlink");
    // The journal also holds the refused call, hence two deletes.
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[0].value("CustomHyperlinkID").toString(), "0e2f4b1c-3c5d-11ef-8a61-0242ac120002");
    miravolt_api::DeleteCustomHyperlinkDefinitionCommand command;
    command.set_customhyperlinkid("x");
    // The first byte of a protobuf message is the tag of its first field: field number 2 shifted
    // left by three bits is 16, plus wire type 2 for a string is 18, or 0x12. Renumbering the
    // field would change this byte and break the exchange with the server.
    EXPECT_EQ(command.SerializeAsString().front(), '\x12') << "the id travels as field 2";
    const std::vector<QJsonObject> evaluations =
        linkTemplateRequests(server, "CustomHyperlinkService/EvaluateHyperlink");
    ASSERT_EQ(evaluations.size(), 1u);
    // The record's key and the template's definition travel together in one request, so the server
    // can evaluate a template as it stands in the form.
    EXPECT_EQ(evaluations[0].value("ObjectKey").toObject().value("int32Value").toInt(), 3);
    EXPECT_EQ(evaluations[0].value("Definition").toObject().value("Name").toString(), "Pump handbook")
        << "the working copy, saved or not";
}

TEST(LinkTemplateFormFixtureGuiTest, TheTestRecordComesFromTheAssetsListAndTheNextEvaluationSendsItsId)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    server.reset();
    testing_support::FixtureSession session(server);
    const auto listed = testing_support::runTask(admin::ApiLinkTemplateService().getHyperlinks());
    ASSERT_TRUE(listed.isSuccess() && listed.value() && !listed.value()->empty());

    QWidget window;
    window.resize(1200, 800);
    // The form is a child of the window, which deletes it at the end of the test.
    auto *form = new admin::NewCustomHyperlinkTemplateForm((*listed.value())[0], &window);
    form->resize(window.size());
    window.show();
    testing_support::processPendingEvents();

    // The editor is a scroll area, so mouse events have to be sent to its viewport to count as a
    // tap on the field.
    QTest::mouseClick(form->input(Field::TestRecord)->editor()->viewport(), Qt::LeftButton);
    lists::ObjectSelectorDialog *dialog = nullptr;
    // The selector opens some time after the tap. The condition stores the dialog as it tests it,
    // so the pointer is set once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (dialog = lists::openObjectSelectorDialog(&window)) != nullptr; }))
        << "a tap on the test record field opens the record selector";
    lists::ObjectSelectorContent *content = dialog->content();
    content->focusKey(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    // The button is looked up again at each poll and tested for null first, since it may not be
    // there, or not be enabled, until the focused record can be chosen.
    ASSERT_TRUE(waitUntil([&] { return content->button("Select") && !content->button("Select")->isDisabled(); }));
    testing_support::saveScreenshot(&window, QStringLiteral("link_template_test_record_selector"));
    QTest::mouseClick(content->button("Select"), Qt::LeftButton);
    // The choice reaches the form's state after the dialog has closed, so the field's text is read
    // after this wait.
    ASSERT_TRUE(waitUntil([&] { return form->state().testRecord().has_value(); }));
    EXPECT_EQ(form->input(Field::TestRecord)->textController().text(), "Asset #3");

    // Clearing the journal here makes the count below cover just the evaluation sent by the press
    // on Validate.
    server.control("DELETE", QStringLiteral("journal"));
    QTest::mouseClick(form->actionButton(admin::LinkTemplateAction::Validate)->button(), Qt::LeftButton);
    // Waiting for the evaluation guarantees that the request is in the journal and that the
    // optional dereferenced below holds a value.
    ASSERT_TRUE(waitUntil([&] { return form->state().evaluation().has_value(); }));
    const std::vector<QJsonObject> evaluations =
        linkTemplateRequests(server, "CustomHyperlinkService/EvaluateHyperlink");
    ASSERT_EQ(evaluations.size(), 1u);
    EXPECT_EQ(evaluations[0].value("ObjectKey").toObject().value("int32Value").toInt(), 3);
    EXPECT_EQ(form->state().evaluation()->value().title(), "Register: Inlet Pump 1");
    testing_support::saveScreenshot(&window, QStringLiteral("link_template_form_asset_3"));
}

} // namespace link_template_fixture_gui_test
