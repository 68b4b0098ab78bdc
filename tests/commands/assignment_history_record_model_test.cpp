// The form of an organisation unit assignment: nothing to load, one blank-named group of the
// date and the comments, and a submission that writes both into the command and keeps the ids
// the caller set.
#include "commands/assignment_history_record_model.h"
#include "commands/command_for_record_model_page.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/change.h"
#include "meta/records/change_map.h"
#include "meta/values/date_time_value.h"
#include "meta/values/string_value.h"
#include "record/form_items.h"
#include "record/object_state.h"
#include "record/record_form_description.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/requests.pb.h"

#include <google/protobuf/util/time_util.h>

#include <gtest/gtest.h>

namespace assignment_history_record_model_test {

using miravolt_api::AssignRequestOrganisationUnitCommand;

// Combines the key of request 1 with a text of its own that names the command. The tests use the
// same key for the model and for the page's form state.
meta::RecordKey assignmentKey()
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Request, {.id = 1}),
                           std::nullopt, std::nullopt, "assign_request_organisation_unit_command-1");
}

// The command as a caller would prepare it: both ids and a date of 5 March 2024, 08:30 UTC, with
// the comments left unset so that any text found after a submission must come from the form.
std::shared_ptr<const AssignRequestOrganisationUnitCommand> assignmentCommand()
{
    auto c = std::make_shared<AssignRequestOrganisationUnitCommand>();
    c->set_requestid(1);
    c->set_departmentid(3);
    *c->mutable_assigndate() = google::protobuf::util::TimeUtil::SecondsToTimestamp(1709627400);
    return c;
}

TEST(AssignmentHistoryRecordModelTest, TheFormHoldsTheDateAndTheCommentsInOneBlankGroup)
{
    commands::AssignmentHistoryRecordModel model(assignmentKey(), assignmentCommand());
    EXPECT_TRUE(testing_support::runTask(model.load()).isSuccess()) << "nothing to load";
    const meta::Result<record::RecordFormDescription> built = testing_support::runTask(model.buildRecord());
    ASSERT_TRUE(built.isSuccess());
    // A reference into the built description, so the result above has to stay alive for as long as
    // the items are read.
    const std::vector<record::FormFieldData> &items = built.value()->formItems().fieldItems();
    // Stops the test on a different count, because the loop below indexes two items without
    // checking.
    ASSERT_EQ(items.size(), 2u);
    struct Expected {
        std::string path;
        std::string caption;
        miravolt_api::ValueType type;
        // Empty means that the attribute must leave the setting unset, which the comparison tells
        // apart from an empty text or a length of zero.
        std::optional<std::string> inputType;
        std::optional<std::int64_t> length;
    };
    // The order matters, as each entry is compared with the form item at the same position: the
    // date first, then the comments.
    const Expected expected[] = {
        {"AssignDate", "Assign Date", miravolt_api::ValueType_DateTime, std::nullopt, std::nullopt},
        {"Comments", "Comments", miravolt_api::ValueType_String, "multiline", 255},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].path);
        const auto &attribute = items[i].field().formAttribute();
        // The group name is a single space, not an empty string.
        EXPECT_EQ(items[i].group(), " ");
        EXPECT_EQ(attribute->path(), expected[i].path);
        EXPECT_EQ(attribute->caption(), expected[i].caption);
        EXPECT_EQ(attribute->objectAttribute()->valueType(), expected[i].type);
        EXPECT_EQ(attribute->inputType(), expected[i].inputType);
        EXPECT_EQ(attribute->length(), expected[i].length);
        EXPECT_FALSE(attribute->readOnly());
    }
}

TEST(AssignmentHistoryRecordModelTest, ASubmissionWritesTheDateAndCommentsAndKeepsTheIds)
{
    // Stays empty until the page calls onSubmit, so it shows both that the callback ran and what
    // it was given.
    std::optional<commands::FormState> submitted;
    commands::CommandForRecordModelPage page({
        .title = "Assign Organisational Unit",
        .model = commands::FormState(assignmentKey(), assignmentCommand()),
        .buildRecordModel =
            [](const meta::RecordKey &key, meta::MessagePtr message) -> std::unique_ptr<record::RecordModel> {
            return std::make_unique<commands::AssignmentHistoryRecordModel>(key, std::move(message));
        },
        .onSubmit = [&](QObject *, commands::FormState form) { submitted = std::move(form); },
    });
    // The page makes the model through the buildRecordModel callback, using its own key, so the
    // form starts from the command held in the page's form state.
    const std::unique_ptr<record::RecordModel> model = page.selectModel(page.getRecordKey());
    const meta::Result<record::RecordFormDescription> built = testing_support::runTask(model->buildRecord());
    ASSERT_TRUE(built.isSuccess());
    // 9 March 2024, 16:00 UTC, four days after the date already in the command, so an unchanged
    // date cannot pass for a written one.
    const google::protobuf::Timestamp picked = google::protobuf::util::TimeUtil::SecondsToTimestamp(1710000000);
    meta::ChangeMap changes;
    changes.set("Comments", meta::makeUpdate(std::make_shared<const meta::StringValue>("Handed to the east crew")));
    changes.set("AssignDate", meta::makeUpdate(std::make_shared<const meta::DateTimeValue>(std::make_shared<const google::protobuf::Timestamp>(picked))));
    // The edits go into a new record made from the built one, standing in for what the user typed
    // before submitting.
    const meta::Record record = built.value()->record().updated(changes);
    QObject context;
    // The submission takes the edited record together with the form items of the same build, which
    // name the paths AssignDate and Comments that the changes were set under.
    testing_support::runTask(page.submitRecord(
        &context, std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{}, record),
        std::make_shared<record::FormItemCollection>(built.value()->formItems())));
    ASSERT_TRUE(submitted);
    // The form state carries a general message pointer; the cast gives null for another message
    // type, and the check after it stops the test before the pointer is used.
    const auto *sent = dynamic_cast<const AssignRequestOrganisationUnitCommand *>(submitted->command().get());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->comments().value(), "Handed to the east crew");
    EXPECT_EQ(sent->assigndate().seconds(), picked.seconds());
    // The form has no field for either id, so these values can only have come through from the
    // command the page was created with.
    EXPECT_EQ(sent->requestid(), 1);
    EXPECT_EQ(sent->departmentid(), 3);
}

} // namespace assignment_history_record_model_test
