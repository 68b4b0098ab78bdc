// Field commands: the attributes they apply to, the guarded run of the field menu, the edit
// guard and the selection of a field's commands.
#include "command_test_support.h"

#include "commands/field_command.h"

#include "meta/metadata/attribute_reference.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/field_state.h"
#include "meta/values/string_value.h"
#include "support/fake_record_controller.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace field_command_test {

using namespace command_testing;
using commands::FieldCommand;
using commands::FieldCommandFields;

// The object type and the type's name are passed separately, and nothing here ties them together,
// so a caller must give a matching pair such as ObjectType_Asset and "Asset".
meta::Field formFieldOf(miravolt_api::ObjectType type, const std::string &typeName, const std::string &path)
{
    auto data = std::make_shared<const meta::AttrData>(typeName, path, std::nullopt, std::nullopt, false, false);
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = path, .dataType = "String"}, type);
    return meta::Field(std::make_shared<meta::FormAttribute>(data, "asset_details", attribute, meta::FormAttributeOptions{}));
}

// The field "AssetDescription" of an open asset.
struct OpenField {
    // Declared before `state`, whose initializer uses it.
    std::shared_ptr<testing_support::FakeRecordController> controller = testing_support::FakeRecordController::withFields(
        {{"AssetDescription", std::make_shared<const meta::StringValue>("Pump")}},
        meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    meta::FieldState state{formFieldOf(miravolt_api::ObjectType_Asset, "Asset", "AssetDescription"), controller};
};

commands::AttributePtr attributeOf(miravolt_api::ObjectType type, std::string path)
{
    return std::make_shared<const meta::AttributeReference>(type, std::move(path));
}

// A command that is available and applies to all fields unless told otherwise. It has no
// enablement test, action, intent or capture; a test adds just what it is about. The fixed caption
// "Clear" is what the refusal messages below begin with.
FieldCommandFields fieldsOf(std::string id, std::vector<commands::AttributePtr> attributes = {commands::wildcardAttribute()})
{
    FieldCommandFields fields;
    fields.id = std::move(id);
    fields.caption = "Clear";
    fields.applicableAttributes = std::move(attributes);
    fields.commandAvailable = [](const meta::FieldState &) { return true; };
    return fields;
}

TEST(FieldCommandTest, TheAttributesACommandAppliesTo)
{
    OpenField field;
    struct Row {
        std::string name;
        commands::AttributePtr attribute;
        bool applies;
    };
    // Type and path must both match. The last row shows that "_._" is an ordinary path when it
    // comes with a type, and does not act as the wildcard.
    const std::vector<Row> rows{
        {"the wildcard", commands::wildcardAttribute(), true},
        {"right path and type", attributeOf(miravolt_api::ObjectType_Asset, "AssetDescription"), true},
        {"right path, another type", attributeOf(miravolt_api::ObjectType_Defect, "AssetDescription"), false},
        {"another path", attributeOf(miravolt_api::ObjectType_Asset, "AssetNumber"), false},
        {"a path of every field under a type", attributeOf(miravolt_api::ObjectType_Asset, "_._"), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FieldCommand(fieldsOf("c", {row.attribute})).appliesTo(field.state.field()), row.applies);
    }
    // The first attribute misses the field and the second matches it, so a check that stopped at
    // the first would fail here.
    const FieldCommand two(fieldsOf("c", {attributeOf(miravolt_api::ObjectType_Asset, "AssetNumber"),
                                          attributeOf(miravolt_api::ObjectType_Asset, "AssetDescription")}));
    EXPECT_TRUE(two.appliesTo(field.state.field())) << "any attribute will do";
    EXPECT_EQ(two.toString(), "FieldCommand(c, applicableAttributes: AttributeReference(Asset,AssetNumber),"
                              "AttributeReference(Asset,AssetDescription))");
}

TEST(FieldCommandTest, TheGuardedRunAnswersItsRefusalsAndPostsAThrowingAction)
{
    // An empty `enabled` means the command has no enablement test, and an empty `status` means the
    // run is expected to succeed. `ran` is true once the action has been entered, even if it then
    // throws.
    struct Row {
        std::string name;
        std::function<bool(const meta::FieldState &)> available;
        std::function<bool(const meta::FieldState &)> enabled;
        bool actionThrows = false;
        std::vector<commands::AttributePtr> attributes{commands::wildcardAttribute()};
        std::optional<meta::ErrStatusCode> status;
        std::string message;
        bool ran = false;
        bool posted = false;
    };
    const auto no = [](const meta::FieldState &) { return false; };
    // The return type is spelled out because a body that only throws would deduce void, which a
    // std::function answering bool does not accept.
    const auto boom = [](const meta::FieldState &) -> bool { throw std::runtime_error("boom"); };
    const auto yes = [](const meta::FieldState &) { return true; };
    // A command that does not apply to the field is refused with the same status and text as one
    // that is unavailable, even though its own test says yes. A refusal gives not_found; a test
    // that throws gives unimplemented with the name of the test. A throwing action still answers
    // success, because its error is posted instead.
    const std::vector<Row> rows{
        {"available and enabled", yes, {}, false, {commands::wildcardAttribute()}, std::nullopt, "", true},
        {"not available", no, {}, false, {commands::wildcardAttribute()}, meta::ErrStatusCode::not_found,
         "Clear is not available"},
        {"not applying to the field", yes, {}, false, {attributeOf(miravolt_api::ObjectType_Defect, "AssetDescription")},
         meta::ErrStatusCode::not_found, "Clear is not available"},
        {"disabled", yes, no, false, {commands::wildcardAttribute()}, meta::ErrStatusCode::not_found, "Clear is disabled"},
        {"a throwing availability test", boom, {}, false, {commands::wildcardAttribute()},
         meta::ErrStatusCode::unimplemented, "commandAvailable failed, err: boom"},
        {"a throwing enablement test", yes, boom, false, {commands::wildcardAttribute()},
         meta::ErrStatusCode::unimplemented, "commandEnabled failed, err: boom"},
        {"a throwing action", yes, {}, true, {commands::wildcardAttribute()}, std::nullopt, "", true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        OpenField field;
        // A fresh recorder for each row, so the counts below do not add up over the loop.
        RecordedErrors errors;
        bool ran = false;
        FieldCommandFields fields = fieldsOf("clear_field", row.attributes);
        fields.commandAvailable = row.available;
        fields.commandEnabled = row.enabled;
        // `ran` is set before the throw, so a throwing action still counts as entered.
        fields.run = [&ran, throws = row.actionThrows](QObject *, meta::FieldState &) {
            ran = true;
            if (throws)
                throw std::runtime_error("the action broke");
        };
        const meta::Result<> outcome = FieldCommand(std::move(fields)).run(nullptr, field.state);
        EXPECT_EQ(ran, row.ran);
        if (row.status) {
            ASSERT_TRUE(outcome.isFailure());
            // The cast to a reference throws if the failure is of another class, which fails the
            // test instead of reading a wrong object.
            const auto &err = dynamic_cast<const meta::Err &>(*outcome.error());
            EXPECT_EQ(err.status(), *row.status);
            EXPECT_EQ(err.text(), row.message);
        } else {
            EXPECT_TRUE(outcome.isSuccess());
        }
        ASSERT_EQ(errors.posted.size(), row.posted ? 1u : 0u) << "refusals are answered, not posted";
        if (row.posted) {
            // The posted error carries the key of the field's record, so it can be shown with that
            // record.
            EXPECT_EQ(errors.posted[0].key, field.state.record().recordKey());
            EXPECT_EQ(errors.posted[0].message(), "the action broke");
        }
    }
}

TEST(FieldCommandTest, WhetherAFieldMayStartEditing)
{
    // `expected` is whether editing may start, `asked` whether the intent itself was consulted.
    // Both are needed: a false answer can come from the intent or from a check made before it.
    struct Row {
        std::string name;
        bool readOnly = false;
        bool withIntent = true;
        bool intentApplies = true;
        bool available = true;
        std::optional<bool> enabled;
        bool answer = true;
        bool expected;
        bool asked;
    };
    // The order of the checks shows in `asked`. Read-only, unavailable and disabled all refuse
    // without consulting the intent. In the row for another field the intent would say no, yet
    // editing starts, which can only happen if it is never asked.
    const std::vector<Row> rows{
        {"read-only", true, true, true, true, std::nullopt, true, false, false},
        {"no intent-to-change command", false, false, true, true, std::nullopt, true, true, false},
        {"the intent command applies elsewhere: another field's guard", false, true, false, true, std::nullopt, false, true, false},
        {"the intent command is not available", false, true, true, false, std::nullopt, true, false, false},
        {"the intent command is disabled", false, true, true, true, false, true, false, false},
        {"the intent command refuses", false, true, true, true, true, false, false, true},
        {"the intent command agrees", false, true, true, true, std::nullopt, true, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        OpenField field;
        field.state.setForcedReadOnly(row.readOnly);
        bool asked = false;
        // A command that applies to the field but has no intent to change. It is listed first, so
        // the guard has to pass over it rather than take the first command that applies.
        std::vector<FieldCommand> listed{FieldCommand(fieldsOf("set_timestamp"))};
        if (row.withIntent) {
            FieldCommandFields intent = fieldsOf(
                "change_asset_type", {row.intentApplies ? attributeOf(miravolt_api::ObjectType_Asset, "AssetDescription")
                                                        : attributeOf(miravolt_api::ObjectType_Asset, "TypeID")});
            intent.commandAvailable = [available = row.available](const meta::FieldState &) { return available; };
            // Left unset when the row has no value, which covers a command without an enablement
            // test.
            if (row.enabled)
                intent.commandEnabled = [enabled = *row.enabled](const meta::FieldState &) { return enabled; };
            // A coroutine lambda reads its captures from the closure, not from its own frame. The
            // closure is kept by the commands in `registry`, a local that lives until `runTask`
            // has returned.
            intent.intentToChange = [&asked, answer = row.answer](QObject *, meta::FieldState &) -> QCoro::Task<bool> {
                asked = true;
                co_return answer;
            };
            listed.emplace_back(std::move(intent));
        }
        const auto registry = commands::FieldCommandRegistry::over(std::make_shared<const std::vector<FieldCommand>>(listed));
        EXPECT_EQ(testing_support::runTask(commands::shouldStartEditingRecordField(registry, nullptr, field.state)),
                  row.expected);
        EXPECT_EQ(asked, row.asked);
    }
}

TEST(FieldCommandTest, SelectionFollowsTheRegistryOrder)
{
    OpenField field;
    std::vector<std::string> captured;
    // Makes a command whose capture writes its id and the value, for instance "remember_first
    // Pump", so the log tells which command was given what.
    const auto capturing = [&captured](std::string id) {
        FieldCommandFields fields = fieldsOf(id);
        fields.onCapture = [&captured, id](const meta::ValuePtr &value) { captured.push_back(id + " " + value->toString()); };
        return FieldCommand(std::move(fields));
    };
    // Stands first in the registry and has a capture, but for another field. Picking the first
    // command with a capture without checking the attribute would choose it wrongly.
    FieldCommandFields elsewhere = fieldsOf("move_asset", {attributeOf(miravolt_api::ObjectType_Asset, "ParentID")});
    elsewhere.onCapture = [](const meta::ValuePtr &) {};
    const commands::FieldCommandRegistry registry{FieldCommand(std::move(elsewhere)), FieldCommand(fieldsOf("undo_field")),
                                                  capturing("remember_first"), capturing("remember_second")};

    std::vector<std::string> applying;
    for (const FieldCommand &command : commands::selectFieldCommand(registry, field.state))
        applying.push_back(command.id());
    // The command for ParentID is dropped and the other three keep their order.
    EXPECT_EQ(applying, (std::vector<std::string>{"undo_field", "remember_first", "remember_second"}));
    const std::optional<FieldCommand> capture = commands::selectOnCaptureFieldCommand(registry, field.state);
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->id(), "remember_first") << "only the first onCapture command in registry order";
    // None of the four commands has an intent to change, so the selection comes back empty.
    EXPECT_FALSE(commands::selectIntentToChangeFieldCommand(registry, field.state));

    // The record controller's entry: the capture and the attributes.
    const record::FieldCommandEntry entry = commands::fieldCommandEntry(*capture);
    ASSERT_TRUE(entry.capture);
    // Calls the entry with the field's current value, as stored in the record.
    entry.capture(field.state.currentValue());
    // One line in the log: the entry carries the capture of the selected command and not that of
    // "remember_second", which applies as well.
    EXPECT_EQ(captured.size(), 1u);
    EXPECT_TRUE(record::selectFieldCommand(entry, field.state.field()));
}

} // namespace field_command_test
