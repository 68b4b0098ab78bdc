// Form descriptions: from the shipped asset form and an asset entity, from attributes given
// in code, the lock of the message, and writing an edited record back into a message.
#include "record/record_form_description.h"

#include "meta/log/console.h"
#include "meta/records/change.h"
#include "meta/values/string_value.h"

#include "form_tree_builders.h"
#include "shipped_metadata.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <gtest/gtest.h>

#include <google/protobuf/wrappers.pb.h>

namespace {

using namespace record_testing;
using record::RecordFormDescription;

meta::RecordKey assetObjectRecordKey(int id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    key.set_int32value(id);
    return meta::RecordKey(meta::RecordType::Object, key);
}

// Each command hangs on asset 3, the id that pump() also gives its entity. The parent key, the
// fourth argument, stays empty and the command name comes fifth.
meta::RecordKey commandKey(std::string command)
{
    return meta::RecordKey(meta::RecordType::Command, assetObjectRecordKey(3).objectKey(), std::nullopt, std::nullopt,
                           std::move(command));
}

// Each call makes a new entity, so a test can add an editor or a lock without changing what
// another build reads.
std::shared_ptr<miravolt_api::AssetEntity> pump()
{
    auto asset = std::make_shared<miravolt_api::AssetEntity>();
    asset->set_assetid(3);
    asset->mutable_record()->set_assetdescription("Inlet Pump 1");
    return asset;
}

// Throws when the form is not found, so a test ends with the form's name in its report and never
// dereferences a null pointer.
const meta::MiravoltFormMeta &assetView()
{
    const meta::MiravoltFormMeta *form = testing_support::shippedMetadata().registry->forms().find("asset_view");
    if (!form)
        throw std::runtime_error("asset_view is not shipped");
    return *form;
}

// Joins status name and text, so one comparison checks both. A null failure or one of another type
// fails the cast and gives "(no Err)".
std::string errText(const meta::FailurePtr &failure)
{
    const auto *err = dynamic_cast<const meta::Err *>(failure.get());
    return err ? meta::errStatusCodeName(err->status()) + " " + err->text() : "(no Err)";
}

TEST(RecordFormDescriptionTest, FromTheAssetFormAndAnEntity)
{
    auto asset = pump();
    // Editor and edit date are set on the entity itself, not on its record part; the built record
    // is expected to carry them as its revision.
    asset->set_editor("DREYES");
    asset->mutable_editdate()->set_seconds(1700000000);
    const auto built = RecordFormDescription::forObjectRecord(assetObjectRecordKey(3), asset, assetView());
    ASSERT_TRUE(built.isSuccess()) << built.error()->toString();
    const RecordFormDescription &description = *built.value();
    EXPECT_FALSE(description.formItems().fieldItems().empty());
    EXPECT_EQ(std::get<std::string>(description.record()["AssetDescription"]), "Inlet Pump 1");
    EXPECT_EQ(description.record().revision().editor(), "DREYES");
    // A form from shipped metadata keys its record value by the form's name, while the inline
    // forms below use the storage key of the record key.
    EXPECT_EQ(description.record().record()->key(), "asset_view");

    // Without editor and edit date the revision has to equal a default one.
    const auto plain = RecordFormDescription::forObjectRecord(assetObjectRecordKey(3), pump(), assetView());
    EXPECT_EQ(plain.value()->record().revision(), meta::Revision());
}

TEST(RecordFormDescriptionTest, ABuildThatThrowsFailsWithTheExceptionInside)
{
    // The capture starts before the build, because the exception's text is logged while the build
    // runs.
    meta::ConsoleCapture console;
    // The fifth argument transforms the field list during the build, which gives the test a place
    // to throw from. The lambda states its return type because a body that only throws would be
    // deduced as void.
    const auto failed = RecordFormDescription::forObjectRecord(
        assetObjectRecordKey(3), pump(), assetView(), {},
        [](std::vector<record::FormFieldData>) -> std::vector<record::FormFieldData> {
            throw std::runtime_error("transformer broke");
        });
    ASSERT_TRUE(failed.isFailure());
    // The outer failure has a fixed text; the thrown text is kept in the inner failure and on the
    // console.
    EXPECT_EQ(errText(failed.error()),
              "failed_precondition bug: an error occurred when building this form using it's metadata");
    const auto *err = dynamic_cast<const meta::Err *>(failed.error().get());
    ASSERT_TRUE(err->inner());
    EXPECT_EQ(err->inner()->message(), "transformer broke");
    EXPECT_TRUE(console.contains("transformer broke"));
}

TEST(RecordFormDescriptionTest, TheLockOfTheMessage)
{
    auto asset = pump();
    const auto unlocked = RecordFormDescription::forObjectRecord(assetObjectRecordKey(3), asset, assetView());
    // Checked before the lock is added, since both descriptions are built from the same entity
    // object.
    EXPECT_FALSE(unlocked.value()->lock());
    // mutable_lock() creates the submessage, which makes the lock present; the added status is the
    // entry that status(0) reads below.
    asset->mutable_lock()->add_status("Completed");
    const auto locked = RecordFormDescription::forObjectRecord(assetObjectRecordKey(3), asset, assetView());
    ASSERT_TRUE(locked.value()->lock());
    EXPECT_EQ(locked.value()->lock()->status(0), "Completed");
    // A command form over an object header has to answer with no lock.
    const auto other = RecordFormDescription::inlineForm(commandKey("cmd"), std::make_shared<miravolt_api::ObjectHeader>(),
                                                         {textAttribute("ObjectName")}, "General");
    EXPECT_FALSE(other.value()->lock());
}

TEST(RecordFormDescriptionTest, InlineFormsFromAttributes)
{
    auto header = std::make_shared<miravolt_api::ObjectHeader>();
    header->set_objectname("Inlet Pump 1");
    const auto single = RecordFormDescription::inlineForm(commandKey("tag_inspected"), header,
                                                          {textAttribute("ObjectName")}, "General");
    ASSERT_TRUE(single.isSuccess());
    // The command name becomes the form id of the fields, while the record value is keyed by the
    // whole record key's storage key.
    EXPECT_EQ(single.value()->formItems().fieldItems()[0].formId(), "tag_inspected");
    EXPECT_EQ(single.value()->record().record()->key(), commandKey("tag_inspected").storageKey());
    EXPECT_EQ(std::get<std::string>(single.value()->record()["ObjectName"]), "Inlet Pump 1");

    // Attribute groups and group names pair up by position: ObjectName goes under "Identity" and
    // Status under "State".
    const auto grouped = RecordFormDescription::inlineGrouped(
        commandKey("complete"), header, {{textAttribute("ObjectName")}, {textAttribute("Status")}},
        {"Identity", "State"});
    ASSERT_TRUE(grouped.isSuccess());
    std::vector<std::string> headers;
    // The visible items mix headers with other entries. Only the headers are collected, in their
    // order, so the comparison also checks the order of the groups.
    for (const auto &entry : grouped.value()->formItems().buildVisibleItems())
        if (const auto *h = std::get_if<record::FormHeaderData>(&entry))
            headers.push_back(h->name);
    EXPECT_EQ(headers, (std::vector<std::string>{"Identity", "State"}));

    meta::ConsoleCapture console;
    // One attribute group meets two names, so the layout cannot be paired and the build fails.
    const auto broken =
        RecordFormDescription::inlineGrouped(commandKey("complete"), header, {{textAttribute("ObjectName")}},
                                             {"Identity", "State"});
    EXPECT_EQ(errText(broken.error()), "failed_precondition Failed to build grouped form layout.");
    // Unlike the exception above, a mismatch of counts is an ordinary failure and leaves nothing
    // on the console.
    EXPECT_EQ(console.text(), "");
}

// The tests make a description with grouped(), change its record with edited() and compare what
// buildMessage() returns with the header they started from.
class BuildMessageTest : public ::testing::Test {
protected:
    // ObjectName and Status in two groups; the message is an object header.
    RecordFormDescription grouped(std::vector<std::shared_ptr<const meta::MiravoltAttribute>> more = {})
    {
        auto header = std::make_shared<miravolt_api::ObjectHeader>();
        header->set_objectname("Inlet Pump 1");
        header->set_status("Existing");
        // Extra attributes join the first group after ObjectName, so there are two groups for the
        // two names however many a test adds.
        std::vector<std::shared_ptr<const meta::MiravoltAttribute>> identity{textAttribute("ObjectName")};
        identity.insert(identity.end(), more.begin(), more.end());
        return *RecordFormDescription::inlineGrouped(commandKey("edit"), header,
                                                     {identity, {textAttribute("Status")}}, {"Identity", "State"})
                    .value();
    }

    // Makes a new description from the same record key and message, with an updated record and its
    // own copy of the form items. The description passed in keeps its record as it was.
    static RecordFormDescription edited(const RecordFormDescription &description, const std::string &name,
                                        std::string value)
    {
        meta::ChangeMap changes;
        changes.set(name, meta::makeUpdate(std::make_shared<const meta::StringValue>(std::move(value))));
        return RecordFormDescription(description.recordKey(), description.record().updated(changes),
                                     description.message(), std::make_shared<record::FormItemCollection>(
                                                                description.formItems()));
    }

    // The cast is to a reference, so a message of another type throws std::bad_cast and ends the
    // test.
    static const miravolt_api::ObjectHeader &asHeader(const std::shared_ptr<google::protobuf::Message> &message)
    {
        return dynamic_cast<const miravolt_api::ObjectHeader &>(*message);
    }
};

TEST_F(BuildMessageTest, WritesTheRecordIntoACopy)
{
    const RecordFormDescription description = edited(grouped(), "ObjectName", "Renamed pump");
    const auto built = description.buildMessage();
    ASSERT_TRUE(built.isSuccess()) << built.error()->toString();
    EXPECT_EQ(asHeader(*built.value()).objectname(), "Renamed pump");
    EXPECT_EQ(asHeader(*built.value()).status(), "Existing");
    // The description's own message still has the old name, which shows that the edit went into a
    // copy.
    EXPECT_EQ(dynamic_cast<const miravolt_api::ObjectHeader &>(*description.message()).objectname(), "Inlet Pump 1");
}

TEST_F(BuildMessageTest, FieldsTheMessageLacksAreReportedTogether)
{
    // ObjectName and Status can be written, yet the result is a failure: the two unknown names are
    // gathered in attribute order and reported in one error, not just the first of them.
    const auto built = grouped({textAttribute("Lacking1"), textAttribute("Lacking2")}).buildMessage();
    ASSERT_TRUE(built.isFailure());
    EXPECT_EQ(errText(built.error()), "unimplemented For the " + commandKey("edit").toString() +
                                          ", the following fields were ignored: [Lacking1, Lacking2]");
}

TEST_F(BuildMessageTest, AnAccessorWritesThroughItsSetterOnly)
{
    // The setter ignores the value it is given and writes a fixed text to another field, so that
    // text in the result can only come from the setter.
    meta::FormAttributeInlineOptions withSetter;
    withSetter.accessor = meta::FieldAccessor([](const google::protobuf::Message &) { return std::any(std::string()); },
                                              [](google::protobuf::Message &message, const std::any &) {
                                                  dynamic_cast<miravolt_api::ObjectHeader &>(message).set_codevalue(
                                                      "set by accessor");
                                              });
    // With no setter there is nothing to write through. The build still has to succeed, so such a
    // field is not reported as ignored.
    meta::FormAttributeInlineOptions getterOnly;
    getterOnly.accessor =
        meta::FieldAccessor([](const google::protobuf::Message &) { return std::any(std::string("read")); });
    const auto built =
        grouped({textAttribute("Through", std::move(withSetter)), textAttribute("ReadOnly", std::move(getterOnly))})
            .buildMessage();
    ASSERT_TRUE(built.isSuccess()) << built.error()->toString();
    EXPECT_EQ(asHeader(*built.value()).codevalue(), "set by accessor");
}

// Collapsing and tabs concern what is shown, so the edit must be written in spite of them; only
// excluding the group keeps it out.
TEST_F(BuildMessageTest, AnEditInACollapsedGroupOrOnAnotherTabIsStillWritten)
{
    RecordFormDescription description = edited(grouped(), "Status", "Disposed");
    description.formItems().collapsedGroups.insert("State");
    EXPECT_EQ(asHeader(*description.buildMessage().value()).status(), "Disposed");
    // The collapse is undone first, so the next check depends on the tab alone.
    description.formItems().collapsedGroups.clear();
    description.formItems().tabID = "another tab";
    EXPECT_EQ(asHeader(*description.buildMessage().value()).status(), "Disposed");
    // An excluded group is never written.
    description.formItems().excludeGroup("State");
    // The edit to "Disposed" is left out and the header's own "Existing" comes through from the
    // copied message.
    EXPECT_EQ(asHeader(*description.buildMessage().value()).status(), "Existing");
}

} // namespace
