// The next standard action of a logbook action's completion: when the related standard actions
// are asked for (the single completion form with a logbook only), which one shows selected, what
// a choice writes, and the empty box of an empty list or a failed call.
#include "actions/standard_action_dropdown_for_logbook.h"

#include "commands/complete_action_record_model.h"
#include "form/combo_box.h"
#include "lists/wait_until.h"
#include "meta/metadata/form_attribute.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/results/err.h"
#include "meta/values/integer_value.h"
#include "support/fake_record_controller.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "miravolt_software/api_v4/action_completion.pb.h"
#include "miravolt_software/api_v4/logbook.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace standard_action_dropdown_for_logbook_gui_test {

using actions::StandardActionDropdownForLogBook;
using lists_testing::waitUntil;
using miravolt_api::ObjectHeader;
using miravolt_api::StdActionsRelatedToLogBookResult;

// The same path names the field's attribute, its entry in the fake record and the key that
// written() looks up in the change map. If one of them differed, a choice would seem to write
// nothing.
const std::string kPath = "Command.CompletionOptions.LogBookProcess.NextLogStdActionID";

meta::Field nextActionField()
{
    return meta::Field(meta::FormAttribute::makeInline(kPath, miravolt_api::ValueType_Int32, "Next Action"), {}, nullptr);
}

// Without an id the key has an object type but no int32 value, which is the header that a choice
// must ignore.
ObjectHeader header(const std::string &name, std::optional<int> id)
{
    ObjectHeader out;
    out.set_objectname(name);
    out.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_StandardAction);
    if (id)
        out.mutable_objectkey()->set_int32value(*id);
    return out;
}

// A preset of 0 leaves the wrapper message unset instead of holding a zero, so "no preset" and
// "preset 0" are not confused. The logbook id is set even when it is 0.
std::shared_ptr<miravolt_api::GetActionCompletionDetailsResponse> detailsWith(int logBook, int preset)
{
    auto details = std::make_shared<miravolt_api::GetActionCompletionDetailsResponse>();
    auto *process = details->mutable_command()->mutable_completionoptions()->mutable_logbookprocess();
    process->set_logbookid(logBook);
    if (preset)
        process->mutable_nextlogstdactionid()->set_value(preset);
    return details;
}

class StandardActionDropdownTest : public ::testing::Test {
protected:
    StandardActionDropdownTest()
    {
        // The server is shared between tests, so it is reset before this test's session opens on
        // it.
        server.reset();
        session.emplace(server, testing_support::SessionOptions{.apiVersion = "4.4.3"});
        useModel(1, 1);
    }

    // The field's model is the single completion form's, over logbook `logBook`.
    void useModel(int logBook, int preset)
    {
        // emplace ends the previous model, so the controller's raw pointer is set again after it.
        // The fixture owns the model, and an input has to be built after this call to start from
        // the new ids.
        model.emplace(key, detailsWith(logBook, preset));
        controller->recordModel = &*model;
    }

    // The written change of the field, none while nothing was written.
    std::optional<std::int64_t> written() const
    {
        // With no change at the path the cast gets null and gives null, so "nothing written" and
        // "a change that is no update" both come back as none.
        const meta::ChangePtr change = controller->currentState()->objectRecord().changes()[kPath];
        const auto *update = dynamic_cast<const meta::Update *>(change.get());
        if (!update)
            return std::nullopt;
        const auto *value = dynamic_cast<const meta::IntegerValue *>(update->value().get());
        EXPECT_TRUE(value);
        // If the value is no integer value, the Int64 fallback fails this check too instead of
        // dereferencing null. A proper write carries the Int32 type that nextActionField()
        // declares.
        EXPECT_EQ(value ? value->valueType() : miravolt_api::ValueType_Int64, miravolt_api::ValueType_Int32);
        return value ? value->value() : std::nullopt;
    }

    // Null while the input has no drop-down yet, so the tests wait on this to learn that the list
    // has arrived.
    static form::ComboBox<ObjectHeader> *box(StandardActionDropdownForLogBook &input)
    {
        return dynamic_cast<form::ComboBox<ObjectHeader> *>(input.dropDown());
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    std::optional<testing_support::FixtureSession> session;
    const meta::RecordKey key{meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 44}),
                              std::nullopt, std::nullopt, "complete_action"};
    std::optional<commands::CompleteActionRecordModel> model;
    std::shared_ptr<testing_support::FakeRecordController> controller =
        testing_support::FakeRecordController::withFields(
            {{kPath, std::make_shared<const meta::IntegerValue>()}}, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 44}));
};

TEST_F(StandardActionDropdownTest, TheSingleCompletionFormsLogbookIsAskedAndAChoiceWritesItsId)
{
    // The feed hands the states that the field writes back to the controller, and the controller's
    // current state is where written() looks.
    testing_support::ScopedRecordStateFeed feed(controller);
    meta::FieldState field(nextActionField(), controller);
    server.journal();
    StandardActionDropdownForLogBook input(field);
    input.resize(400, 35);
    input.show();
    // The list comes by an asynchronous call, so the drop-down is missing until the reply has been
    // handled.
    ASSERT_TRUE(waitUntil([&] { return box(input) != nullptr; }));
    const QJsonArray calls = server.journal("LogBookService/LoadStdActionsRelatedToLogBook");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toObject()["request"].toInt(), 1) << QJsonDocument(calls[0].toObject()).toJson().toStdString();
    EXPECT_EQ(box(input)->closedText(), "Service pump") << "the preset id 1 is selected";
    EXPECT_EQ(box(input)->height(), 35);
    testing_support::saveScreenshot(&input, QStringLiteral("standard_action_dropdown_for_logbook"));

    // Choosing writes the id; a header without an integer id writes nothing.
    input.state().choose(header("Unkeyed", std::nullopt));
    // This has to be checked before the next choice: once 31 is written, a change stays in the
    // state and an ignored header could no longer be told from a written one.
    EXPECT_FALSE(written());
    input.state().choose(header("Grease pump", 31));
    EXPECT_EQ(written(), 31);

    // No call without a logbook, nor in another form's model.
    for (const bool otherModel : {false, true}) {
        // The first pass has the right model with logbook 0, the second has no model at all. The
        // model is set anew in both passes, because the second one clears the controller's
        // pointer.
        useModel(0, 0);
        if (otherModel)
            controller->recordModel = nullptr;
        StandardActionDropdownForLogBook none(field);
        // Pending events run first, so that a call started by mistake would have its chance before
        // its absence is checked.
        testing_support::processPendingEvents();
        EXPECT_FALSE(none.dropDown());
        EXPECT_EQ(none.height(), 35);
    }
    // The journal still holds the call read above, so a count of one means that neither pass of
    // the loop added another.
    EXPECT_EQ(server.journal("LogBookService/LoadStdActionsRelatedToLogBook").size(), 1) << "only the first asked";
}

TEST_F(StandardActionDropdownTest, TheLastDuplicateWinsAnUnlistedPresetShowsTheHintAndNoListShowsAnEmptyBox)
{
    meta::FieldState field(nextActionField(), controller);
    using Reply = meta::Result<StdActionsRelatedToLogBookResult>;
    // Makes a loader that ignores the logbook id and answers the headers in the given order. The
    // inner lambda holds its own copy, since the parameter is gone once the outer one returns.
    const auto answering = [](std::vector<ObjectHeader> headers) {
        return [headers](std::int32_t) -> QCoro::Task<Reply> {
            StdActionsRelatedToLogBookResult result;
            for (const ObjectHeader &h : headers)
                *result.add_stdactions() = h;
            co_return Reply::success(result);
        };
    };
    // Preset 7 fits both "First" and "Second". The later one gives the closed text, yet all three
    // headers stay in the list.
    useModel(3, 7);
    StandardActionDropdownForLogBook duplicates(field, answering({header("First", 7), header("Other", 8), header("Second", 7)}));
    ASSERT_TRUE(waitUntil([&] { return box(duplicates) != nullptr; }));
    EXPECT_EQ(box(duplicates)->closedText(), "Second");
    EXPECT_EQ(box(duplicates)->items().size(), 3u);

    // Preset 99 is not among the ids answered, so nothing is selected and the box falls back to
    // its hint.
    useModel(3, 99);
    StandardActionDropdownForLogBook unlisted(field, answering({header("First", 7)}));
    ASSERT_TRUE(waitUntil([&] { return box(unlisted) != nullptr; }));
    EXPECT_EQ(box(unlisted)->closedText(), "Select");

    // The model still names logbook 3, so these two inputs do have a logbook to ask about. Their
    // empty boxes come from the reply, not from a missing logbook.
    StandardActionDropdownForLogBook empty(field, answering({}));
    StandardActionDropdownForLogBook failing(field, [](std::int32_t) -> QCoro::Task<Reply> {
        co_return Reply(std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found, "down"));
    });
    testing_support::processPendingEvents();
    // An empty list and an error end alike: no drop-down, but the same height of 35 as the filled
    // box, so the form's layout does not jump.
    for (StandardActionDropdownForLogBook *input : {&empty, &failing}) {
        EXPECT_FALSE(input->dropDown());
        EXPECT_EQ(input->height(), 35);
    }
}

} // namespace standard_action_dropdown_for_logbook_gui_test
