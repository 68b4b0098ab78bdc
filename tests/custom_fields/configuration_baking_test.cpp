// How the two consumers apply the registry: the object record model bakes rules and captions
// into the form attributes of a loaded object, the record form hides fields and builds inputs;
// command forms get only the hidden rules and inputs, preview dialogs no hidden rule at all.
#include "custom_fields/record_input_factories.h"
#include "custom_fields_test_support.h"

#include "form/record_form.h"
#include "meta/metadata/form_attribute.h"
#include "support/test_record_state.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

namespace configuration_baking_test {

using namespace custom_fields_testing;
using namespace miravolt_api;

// What the record form builds for `state`: null when the field is hidden by its configuration.
struct Built {
    std::unique_ptr<QWidget> input;
    bool customHidden = false;
};

Built buildInput(meta::FieldState &state, bool isPreviewDialog)
{
    Built built;
    QWidget *focus = nullptr;
    built.input.reset(form::buildRecordInput(state, nullptr, &focus, isPreviewDialog, &built.customHidden, nullptr));
    return built;
}

class ConfigurationBakingTest : public CustomFieldsTest {};

TEST_F(ConfigurationBakingTest, ALoadedRequestTakesBothTheReadOnlyRuleAndTheCaptionOfItsOrganisationUnit)
{
    systemSettings({{"RequestAssigned", "yes"}, {"CompletedRequestEditing", "no"}});
    RequestEntity request;
    request.set_arqid(1);
    request.mutable_lock()->add_status("Completed");
    const auto form = open(objectKey(ObjectType_Request, 1), request);
    const auto attribute = form->state("OrganisationUnitID").field().formAttribute();
    EXPECT_TRUE(attribute->hasCalculateReadOnly());
    EXPECT_EQ(attribute->caption(), "Organisation unit ID *");
    EXPECT_TRUE(form->readOnly("OrganisationUnitID")) << "a completed request without completed request editing";
    // A field no configuration names keeps its form attribute as the metadata made it.
    EXPECT_FALSE(form->state("PostCode").field().formAttribute()->hasCalculateReadOnly());
    EXPECT_EQ(form->caption("PostCode"), "Post code");
}

TEST_F(ConfigurationBakingTest, ACommandFormGetsTheHiddenRuleAndTheInputButNotTheReadOnlyRule)
{
    // Command forms are not built by the object record model: their fields keep their own
    // form attributes.
    const auto commandField = [](ObjectType type, const char *path, ValueType valueType) {
        meta::FormAttributeInlineOptions options;
        options.objectType = type;
        return meta::Field(meta::FormAttribute::makeInline(path, valueType, std::string(path), std::move(options)));
    };
    auto controller = std::make_shared<testing_support::FakeRecordController>();
    auto command = std::make_shared<testing_support::TestRecordState>();
    command->stateKind = meta::RecordState::Kind::Command;
    command->record = meta::Record::empty(meta::RecordKey(meta::RecordType::Command,
                                                          meta::objectKeyFor(ObjectType_Asset, {.id = 3}), std::nullopt,
                                                          std::nullopt, "test_command"));
    controller->state = command;

    // The asset type's rule would make it read-only on this record (no edit permission).
    const record::RecordInputConfiguration &type = entry(ObjectType_Asset, "TypeID");
    ASSERT_TRUE(type.readOnly(&command->record));
    meta::FieldState typeState(commandField(ObjectType_Asset, "TypeID", ValueType_Int32), controller);
    EXPECT_FALSE(typeState.readOnly());

    // The requestor name is hidden on 4.4.3 by the record form, and built by its input on 4.4.2.
    meta::FieldState requestor(commandField(ObjectType_Request, "RequestorName", ValueType_String), controller);
    EXPECT_FALSE(requestor.readOnly());
    Built hidden = buildInput(requestor, false);
    EXPECT_TRUE(hidden.customHidden);
    EXPECT_FALSE(hidden.input);

    connect("4.4.2");
    custom_fields::setInputBuilder(&custom_fields::requestorNameFieldAfterLock, [](meta::FieldState &, QWidget *) {
        auto *label = new QLabel(QStringLiteral("requestor"));
        label->setObjectName(QStringLiteral("RequestorInput"));
        return static_cast<QWidget *>(label);
    });
    Built shown = buildInput(requestor, false);
    custom_fields::setInputBuilder(&custom_fields::requestorNameFieldAfterLock, {});
    EXPECT_FALSE(shown.customHidden);
    ASSERT_TRUE(shown.input);
    EXPECT_EQ(shown.input->objectName(), "RequestorInput");
    // Without an installed builder the field keeps the input of its value type.
    Built plain = buildInput(requestor, false);
    ASSERT_TRUE(plain.input);
    EXPECT_NE(plain.input->objectName(), "RequestorInput");
}

TEST_F(ConfigurationBakingTest, APreviewDialogShowsTheMasterActionFieldOfAMasterAction)
{
    ActionEntity master;
    master.set_actionid(1);
    master.mutable_record()->set_actiontype(ActionType_Master);
    const auto form = open(objectKey(ObjectType_Action, 1), master);
    EXPECT_TRUE(form->hidden("ParentID"));
    EXPECT_TRUE(buildInput(form->state("ParentID"), false).customHidden);

    const std::unique_ptr<meta::FieldState> preview = form->previewState("ParentID");
    EXPECT_FALSE(preview->hidden());
    Built built = buildInput(*preview, true);
    EXPECT_FALSE(built.customHidden);
    EXPECT_TRUE(built.input);
}

} // namespace configuration_baking_test
