// The user field captions of functions, locations and organisation units from the system
// settings, and the fields of code field hierarchies and user hierarchies.
#include "custom_fields_test_support.h"

#include "record/object_record_service.h"
#include "record/record_form_description.h"

#include "miravolt_software/api_v4/functions.pb.h"
#include "miravolt_software/api_v4/location_sets.pb.h"
#include "miravolt_software/api_v4/organisation_units.pb.h"
#include "miravolt_software/api_v4/user_hierarchy.pb.h"

#include <gtest/gtest.h>

namespace user_field_captions_test {

using namespace custom_fields_testing;
using namespace miravolt_api;

class UserFieldCaptionsTest : public CustomFieldsTest {
protected:
    // The captions of `paths` on the form of `key` built from `message`, its captions rewritten
    // from `source`.
    std::vector<std::string> captionsFrom(const meta::RecordKey &key, const google::protobuf::Message &message,
                                          const google::protobuf::Message &source, const std::vector<std::string> &paths)
    {
        // New() makes an empty message of the same concrete type, which CopyFrom then fills. The
        // copies are shared, so the callers can pass temporaries. The source is copied apart from
        // the message, because a test may pair a form with a source of another type.
        std::shared_ptr<google::protobuf::Message> loaded(message.New());
        loaded->CopyFrom(message);
        std::shared_ptr<google::protobuf::Message> from(source.New());
        from->CopyFrom(source);
        const auto built = record::RecordFormDescription::forObjectRecord(
            key, loaded, record::ObjectRecordService::formMetadata(key.objectKey().objecttype()), {},
            record::configureCustomFields(record::recordInputConfigurations(), from));
        std::vector<std::string> out;
        // The captions come out in the order of the requested paths, not in that of the form. A
        // path without a field on the form adds nothing, so the result gets shorter and the
        // comparison in the test fails.
        for (const std::string &path : paths)
            for (const record::FormFieldData &item : built.value()->formItems().fieldItems())
                if (item.field().objectAttribute()->path() == path)
                    out.push_back(item.field().formAttribute()->caption());
        return out;
    }
};

// The captions come from system settings whose names differ by kind of record. Units look under a
// tblOBS name, functions and locations under their own. The rewriting touches user fields only, so
// the function description keeps its caption.
TEST_F(UserFieldCaptionsTest, TheOrganisationNamesTheUserFieldsOfFunctionsLocationsAndUnits)
{
    FunctionEntity function;
    function.set_functionid(4);
    systemSettings({{"tblFunctionUserField1", "Catchment"}, {"tblFunctionUserField2", "Zone"},
                    {"tblLocationUserField1", "Street code"}, {"tblOBSUserField2", "Cost centre"}});
    const auto named = open(objectKey(ObjectType_Function, 4), function);
    EXPECT_EQ(named->caption("UserField1"), "Catchment");
    EXPECT_EQ(named->caption("UserField2"), "Zone");
    EXPECT_EQ(named->caption("FunctionDescription"), "Function description");

    EXPECT_EQ(captionsFrom(objectKey(ObjectType_Location, 2), LocationSetEntity(), LocationSetEntity(),
                           {"LocationUserText1", "LocationUserText2"}),
              (std::vector<std::string>{"Street code", "Location user text 2"}))
        << "an unset setting keeps the metadata caption";
    // Only the second unit setting is given, so each caption falls back on its own: the first
    // stays "User field 1" while the second becomes "Cost centre".
    EXPECT_EQ(captionsFrom(objectKey(ObjectType_OrganisationUnit, 2), OrganisationUnitEntity(), OrganisationUnitEntity(),
                           {"UserField1", "UserField2"}),
              (std::vector<std::string>{"User field 1", "Cost centre"}));
    // A location loaded as another message keeps its metadata captions.
    EXPECT_EQ(captionsFrom(objectKey(ObjectType_Location, 2), LocationSetEntity(), FunctionEntity(),
                           {"LocationUserText1", "LocationUserText2"}),
              (std::vector<std::string>{"Location user text 1", "Location user text 2"}));

    // The settings are replaced by an empty set and the form is opened anew, because the captions
    // are worked out while a form is built.
    systemSettings({});
    const auto unset = open(objectKey(ObjectType_Function, 4), function);
    EXPECT_EQ(unset->caption("UserField1"), "User field 1");
    EXPECT_EQ(unset->caption("UserField2"), "User field 2");
}

TEST_F(UserFieldCaptionsTest, CodeFieldAndUserHierarchiesShowTheirOwnFields)
{
    // A hierarchy with id 9 whose label for the user field can vary. An empty label is still set
    // on the message, and it counts as no label.
    const auto hierarchy = [](const std::string &label) {
        UserHierarchyEntity entity;
        entity.set_id(9);
        entity.mutable_record()->set_hierarchydescription("Pumps");
        entity.mutable_record()->set_userfieldlabel(label);
        return entity;
    };
    // A key that names its parent by text and carries no id. It must be treated like no parent at
    // all.
    ObjectKey named = meta::objectKeyFor(ObjectType_Hierarchy);
    named.set_stringvalue("Pumps");
    struct Case {
        const char *name;
        std::optional<ObjectKey> parent;
        bool codeField;
    };
    // Only a parent with an id makes a user hierarchy. Two fields show for one kind and two for
    // the other, so every check in the loop flips with the same flag.
    for (const Case &c : {Case{"no parent key", std::nullopt, true}, Case{"a parent key without an id", named, true},
                          Case{"a parent with an id", meta::objectKeyFor(ObjectType_Hierarchy, {.id = 7}), false}}) {
        const auto form = open(objectKey(ObjectType_Hierarchy, 9, c.parent), hierarchy("Pump size"));
        EXPECT_EQ(form->hidden("HierarchyDescription"), c.codeField) << c.name;
        EXPECT_EQ(form->hidden("UserField"), c.codeField) << c.name;
        EXPECT_EQ(form->hidden("CodeFieldDescription"), !c.codeField) << c.name;
        EXPECT_EQ(form->hidden("UserFieldLabel"), !c.codeField) << c.name;
    }

    // Parent id 7 makes this a user hierarchy, where the stored label decides about the user
    // field: it supplies the caption, and it decides whether the field shows at all.
    const meta::RecordKey userHierarchy = objectKey(ObjectType_Hierarchy, 9, meta::objectKeyFor(ObjectType_Hierarchy, {.id = 7}));
    const auto labelled = open(userHierarchy, hierarchy("Pump size"));
    EXPECT_FALSE(labelled->hidden("UserField"));
    EXPECT_EQ(labelled->caption("UserField"), "Pump size");

    // Without a stored label the user field stays hidden, also while a label is typed.
    const auto unlabelled = open(userHierarchy, hierarchy(""));
    EXPECT_TRUE(unlabelled->hidden("UserField"));
    EXPECT_EQ(unlabelled->caption("UserField"), "User field");
    // The typed label is a pending edit. The field goes by the label the record was loaded with,
    // so it appears once the record has been saved and read again.
    unlabelled->edit("UserFieldLabel", text("Pump size"));
    EXPECT_TRUE(unlabelled->hidden("UserField"));
}

} // namespace user_field_captions_test
