// The object documents against the record messages they were derived from.

#include "shipped_metadata.h"

#include "meta/metadata/object_type_names.h"

#include "miravolt_software/api_v4/accounts.pb.h"
#include "miravolt_software/api_v4/action_category.pb.h"
#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/contractor.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/email_templates.pb.h"
#include "miravolt_software/api_v4/extension.pb.h"
#include "miravolt_software/api_v4/financial_utilities.pb.h"
#include "miravolt_software/api_v4/functions.pb.h"
#include "miravolt_software/api_v4/inspection.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/location_sets.pb.h"
#include "miravolt_software/api_v4/logbook.pb.h"
#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/organisation_units.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"
#include "miravolt_software/api_v4/resources.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"
#include "miravolt_software/api_v4/system.pb.h"
#include "miravolt_software/api_v4/user_hierarchy.pb.h"

#include <google/protobuf/descriptor.h>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <set>
#include <sstream>

using namespace miravolt_api;
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

namespace {

// Where a type's attributes come from. A path resolves on the entity first and on the
// record second; `complete` types must have an attribute (or a listed reason) for every
// field of the record.
struct Source {
    ObjectType type;
    const Descriptor *record;
    // Null for a type without a separate entity message; paths then resolve on the record alone.
    const Descriptor *entity = nullptr;
    // False in the rows whose record is only the ObjectHeader: their attributes must still
    // resolve, but the header's own fields need no attribute.
    bool complete = true;
};

// One row for each type to load. The order counts, because EveryTypeHasItsSource compares the
// types as a sequence with the registry's list, so a new type goes in at the same position in
// both.
const std::vector<Source> &sources()
{
    // Built on the first call and shared by the tests. Two types may use the same messages, as
    // Resource and ResourceM do; each is still checked against its own object document.
    static const std::vector<Source> table = {
        {ObjectType_LogBook, LogBookRecord::descriptor()},
        {ObjectType_DocumentContainer, ObjectHeader::descriptor(), nullptr, false},
        {ObjectType_AttributeSet, AttributeSetEntity::descriptor()},
        {ObjectType_Asset, AssetRecord::descriptor(), AssetEntity::descriptor()},
        {ObjectType_Action, ActionRecord::descriptor(), ActionEntity::descriptor()},
        {ObjectType_AssetType, AssetTypeRecord::descriptor(), AssetTypeEntity::descriptor()},
        {ObjectType_Function, FunctionRecord::descriptor(), FunctionEntity::descriptor()},
        {ObjectType_OrganisationUnit, OrganisationUnitRecord::descriptor(), OrganisationUnitEntity::descriptor()},
        {ObjectType_Location, LocationSetRecord::descriptor(), LocationSetEntity::descriptor()},
        {ObjectType_Hierarchy, UserHierarchyRecord::descriptor(), UserHierarchyEntity::descriptor()},
        {ObjectType_Request, RequestRecord::descriptor(), RequestEntity::descriptor()},
        {ObjectType_Defect, DefectRecord::descriptor(), DefectEntity::descriptor()},
        {ObjectType_AssetInspection, AssetInspectionRecord::descriptor(), AssetInspectionEntity::descriptor()},
        {ObjectType_Inspection, InspectionRecord::descriptor()},
        {ObjectType_StandardAction, StandardActionRecord::descriptor(), StandardActionEntity::descriptor()},
        {ObjectType_StandardDefect, StandardDefectRecord::descriptor(), StandardDefectEntity::descriptor()},
        {ObjectType_StandardInspection, StandardInspectionRecord::descriptor(), StandardInspectionEntity::descriptor()},
        {ObjectType_ActionCategory, ActionCategoryRecord::descriptor(), ActionCategoryEntity::descriptor()},
        {ObjectType_Contractor, ContractorRecord::descriptor(), ContractorEntity::descriptor()},
        {ObjectType_MapView, MapViewRecord::descriptor(), MapViewEntity::descriptor()},
        {ObjectType_Settings, SettingsRecord::descriptor()},
        {ObjectType_ExtensionConfiguration, GetExtensionConfigurationsResult::descriptor()},
        {ObjectType_DeteriorationCurve, ObjectHeader::descriptor(), nullptr, false},
        {ObjectType_Resource, ResourceRecord::descriptor(), ResourceEntity::descriptor()},
        {ObjectType_ResourceM, ResourceRecord::descriptor(), ResourceEntity::descriptor()},
        {ObjectType_Calendar, ObjectHeader::descriptor(), nullptr, false},
        {ObjectType_ExpiryDateCalculator, ExpiryDateRecalculationProcessParameters::descriptor()},
        {ObjectType_ReplacementCostModification, ReplacementCostModificationProcessParameters::descriptor()},
        {ObjectType_BatchValuation, RevaluationProcessParameters::descriptor()},
        {ObjectType_BatchIndexation, IndexationUpdateProcessParameters::descriptor()},
        {ObjectType_BatchDepreciation, DepreciationRecalculationProcessParameters::descriptor()},
        {ObjectType_BatchRollBack, BatchRollbackProcessParameters::descriptor()},
        {ObjectType_PostTransactions, PostTransactionsProcessParametersMarkAsPosting::descriptor()},
        {ObjectType_User, UserRecord::descriptor(), UserEntity::descriptor()},
        {ObjectType_Group, GroupRecord::descriptor(), GroupEntity::descriptor()},
        {ObjectType_EmailMergeEditor, GetAllEmailTemplatesResult::descriptor()},
    };
    return table;
}

// Cuts a path at its dots: "A.B" gives "A" and "B". An empty path gives no parts, because the
// first getline already fails, and a dot at the end adds no empty part.
std::vector<std::string> split(const std::string &path)
{
    std::vector<std::string> parts;
    std::stringstream stream(path);
    for (std::string part; std::getline(stream, part, '.');)
        parts.push_back(part);
    return parts;
}

// The field a (dotted) path names, following nested messages; none when it names none.
const FieldDescriptor *resolve(const Source &source, const std::string &path)
{
    const std::vector<std::string> parts = split(path);
    // An empty path names no field; without this check parts[0] would read past the end of an
    // empty vector.
    if (parts.empty())
        return nullptr;
    // The entity goes first, so a name that both messages have resolves to the entity's field.
    const FieldDescriptor *field = source.entity ? source.entity->FindFieldByName(parts[0]) : nullptr;
    // The entity's "Record" field is the wrapper around the record message and not a value of its
    // own. Paths name the record's fields directly, as in "TypeID", so a path that begins with
    // "Record" is looked up in the record message instead of stepping through the wrapper.
    if (!field || field->name() == "Record")
        field = source.record->FindFieldByName(parts[0]);
    // Each further part is looked up in the message type of the field before it. The loop ends
    // with null as soon as a part is unknown, or when a field that is no message is followed by
    // another part: for "A.B" with a plain number A the result is null.
    for (std::size_t i = 1; field && i < parts.size(); ++i)
        field = field->message_type() ? field->message_type()->FindFieldByName(parts[i]) : nullptr;
    return field;
}

// The README's section that starts at `start`, up to the next heading; empty for none.
std::string sectionOf(const std::string &readme, std::size_t start)
{
    // substr would throw std::out_of_range for npos, so a heading that was not found has to be
    // caught here.
    if (start == std::string::npos)
        return {};
    // The pattern has exactly two hash signs and a space, so a deeper "###" heading stays inside
    // the section. The last section runs to the end of the text.
    const std::size_t next = readme.find("\n## ", start + 1);
    return readme.substr(start, next == std::string::npos ? std::string::npos : next - start);
}

// "Message.Field" → reason, from the folder README's list of record fields left out.
std::map<std::string, std::string> leftOutFields()
{
    const std::string readme = testing_support::shippedAsset(QStringLiteral("lib/meta/README.md"));
    const std::size_t section = readme.find("## Record fields left out on purpose");
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A missing heading
    // fails the running test, and the map then stays empty.
    EXPECT_NE(section, std::string::npos);
    std::map<std::string, std::string> fields;
    std::stringstream lines(sectionOf(readme, section));
    // The whole line must match. "- `AssetRecord.Foo`: set elsewhere" would give the key
    // "AssetRecord.Foo" and the reason "set elsewhere". An entry with nothing after the colon
    // matches too and is kept with an empty reason, which the test reports. Other lines of the
    // section are skipped.
    const QRegularExpression entry(QRegularExpression::anchoredPattern(QStringLiteral(R"(- `(\w+\.\w+)`: *([^\r\n]*))")));
    for (std::string line; std::getline(lines, line);)
        if (const QRegularExpressionMatch match = entry.match(QString::fromStdString(line)); match.hasMatch())
            fields[match.captured(1).toStdString()] = match.captured(2).toStdString();
    return fields;
}

// "Type.Attribute" of the attributes that only place a list or an input on the form, from the
// README.
std::set<std::string> listPlacingAttributes()
{
    const std::string readme = testing_support::shippedAsset(QStringLiteral("lib/meta/README.md"));
    std::set<std::string> attributes;
    // Both sections go into one set, as the test asks the same of both kinds: no field behind the
    // attribute and no data type.
    for (const char *heading :
        {"## Attributes that only place a list on the form", "## Attributes that only place an input on the form"}) {
        const std::size_t section = readme.find(heading);
        EXPECT_NE(section, std::string::npos) << heading;
        std::stringstream lines(sectionOf(readme, section));
        // The name before the dot is that of the object type here, not of a record message as in
        // leftOutFields. The text after the colon is not kept.
        const QRegularExpression entry(QRegularExpression::anchoredPattern(QStringLiteral(R"(- `(\w+\.\w+)`:[^\r\n]*)")));
        for (std::string line; std::getline(lines, line);)
            if (const QRegularExpressionMatch match = entry.match(QString::fromStdString(line)); match.hasMatch())
                attributes.insert(match.captured(1).toStdString());
    }
    return attributes;
}

const meta::MiravoltObjectMeta &objectMeta(ObjectType type)
{
    const meta::MiravoltObjectMeta *object = testing_support::shippedMetadata().registry->objects().find(type);
    EXPECT_TRUE(object) << meta::objectTypeName(type) << " did not load";
    // Static because the function returns a reference, which must stay valid after the call.
    static const meta::MiravoltObjectMeta empty(ObjectType_None, {});
    return object ? *object : empty;
}

} // namespace

TEST(ObjectDocumentsAgainstRecords, EveryTypeHasItsSource)
{
    std::vector<ObjectType> types;
    for (const Source &source : sources())
        types.push_back(source.type);
    // Compared as vectors, so a missing, extra, repeated or moved row fails, not only an unknown
    // type.
    EXPECT_EQ(types, meta::MetadataRegistry::objectTypesToLoad());
}

// Checks both directions for each type: every attribute path must name a field, and every field of
// a complete record must have an attribute or a README entry. The two "seen" sets collect the
// README entries that were met on the way, so that entries nothing uses any more can be reported
// at the end.
TEST(ObjectDocumentsAgainstRecords, EveryPathIsAFieldAndEveryRecordFieldAnAttribute)
{
    const std::map<std::string, std::string> leftOut = leftOutFields();
    const std::set<std::string> listPlacing = listPlacingAttributes();
    std::set<std::string> leftOutSeen;
    std::set<std::string> listPlacingSeen;
    for (const Source &source : sources()) {
        const std::string type = meta::objectTypeName(source.type);
        std::set<std::string> paths;
        for (const auto &attribute : objectMeta(source.type).attributes()) {
            // Taken before the check for list placing, so the set holds each path of the type. The
            // paths stay whole: an attribute "A.B" does not count as one for the record field "A".
            paths.insert(attribute->path());
            const std::string named = type + "." + attribute->path();
            if (listPlacing.count(named)) {
                listPlacingSeen.insert(named);
                // An attribute listed in the README as placing a list or an input must have no
                // field behind it. Once the record gains such a field, the entry has to go.
                EXPECT_FALSE(resolve(source, attribute->path())) << named << " is a field and listed as placing a list";
                EXPECT_FALSE(attribute->metadata().dataType) << named << " places a list and has a data type";
                continue;
            }
            EXPECT_TRUE(resolve(source, attribute->path()))
                << type << "." << attribute->path() << " is no field of " << source.record->name();
        }
        // The paths of an incomplete type were checked above; its record fields are not asked for.
        if (!source.complete)
            continue;
        for (int i = 0; i < source.record->field_count(); ++i) {
            const std::string name = source.record->field(i)->name();
            // Keyed by message and not by object type, so one README entry serves every type that
            // shares the record, such as Resource and ResourceM.
            const std::string qualified = source.record->name() + "." + name;
            if (leftOut.count(qualified)) {
                leftOutSeen.insert(qualified);
                // A field is either an attribute or left out. Being both would mean that the
                // README entry is out of date.
                EXPECT_FALSE(paths.count(name)) << qualified << " is an attribute and listed as left out";
                EXPECT_FALSE(leftOut.at(qualified).empty()) << qualified << " is left out without a reason";
                continue;
            }
            EXPECT_TRUE(paths.count(name)) << type << ": " << qualified << " is neither an attribute nor listed as left out";
        }
    }
    // A misspelt or outdated entry matches no field and fails here. So does an entry for a field
    // of ObjectHeader, because the rows that use it are incomplete and skip the field loop.
    for (const auto &[field, reason] : leftOut)
        EXPECT_TRUE(leftOutSeen.count(field)) << "the README leaves out " << field << ", which no record has";
    for (const std::string &attribute : listPlacing)
        EXPECT_TRUE(listPlacingSeen.count(attribute)) << "the README lists " << attribute << ", which no type has";
}

// The data type and nullability follow the wire type of the field.
TEST(ObjectDocumentsAgainstRecords, DataTypesFollowTheWireTypes)
{
    // Keyed by the full name of the message. Two names in a set mean that the wire type does not
    // settle the choice: a DecimalValue may be shown as "Decimal" or "Currency", and the document
    // decides.
    const std::map<std::string, std::set<std::string>> byWrapper = {
        {"google.protobuf.StringValue", {"String"}}, {"google.protobuf.BoolValue", {"Boolean"}},
        {"google.protobuf.Int32Value", {"Int32"}},   {"google.protobuf.Int64Value", {"Int64"}},
        {"google.protobuf.DoubleValue", {"Number"}}, {"miravolt_api.DecimalValue", {"Decimal", "Currency"}},
        {"miravolt_api.TimestampValue", {"Date", "DateTime"}},
    };
    for (const Source &source : sources()) {
        for (const auto &attribute : objectMeta(source.type).attributes()) {
            const FieldDescriptor *field = resolve(source, attribute->path());
            // Attributes without a field, such as those that only place a list, have no wire type
            // to compare, and repeated fields are not compared either.
            if (!field || field->is_repeated())
                continue;
            const meta::ObjectAttributeData &data = attribute->metadata();
            const std::string where = meta::objectTypeName(source.type) + "." + attribute->path();
            // A missing data type becomes the empty text, which is in none of the expected sets,
            // so it fails wherever a type is expected.
            const std::string dataType = data.dataType.value_or("");
            std::set<std::string> expected;
            switch (field->cpp_type()) {
            case FieldDescriptor::CPPTYPE_STRING: expected = {"String"}; break;
            case FieldDescriptor::CPPTYPE_BOOL: expected = {"Boolean"}; break;
            case FieldDescriptor::CPPTYPE_INT32: expected = {"Int32"}; break;
            case FieldDescriptor::CPPTYPE_INT64: expected = {"Int64"}; break;
            case FieldDescriptor::CPPTYPE_DOUBLE: expected = {"Number"}; break;
            case FieldDescriptor::CPPTYPE_ENUM:
                expected = {"Enumeration"};
                // For an enumeration the parameter has to carry the short name of the enum type,
                // without its package.
                EXPECT_EQ(data.parameter.value_or(""), field->enum_type()->name()) << where;
                break;
            case FieldDescriptor::CPPTYPE_MESSAGE: {
                const std::string message = field->message_type()->full_name();
                if (const auto it = byWrapper.find(message); it != byWrapper.end()) {
                    expected = it->second;
                    // A wrapper message can be absent on the wire, which a plain number or text
                    // cannot express, so its attribute must admit null. The branches below for
                    // Timestamp and ObjectKey do not look at nullability.
                    EXPECT_TRUE(data.isNullable) << where << " (" << message << ") is not nullable";
                } else if (message == "google.protobuf.Timestamp") {
                    expected = {"Date", "DateTime"};
                } else if (message == "miravolt_api.ObjectKey") {
                    expected = {"ObjectKey"};
                }
                break;
            }
            // Other wire types, and messages that none of the branches above names, leave the
            // expected set empty and so go unchecked.
            default: break;
            }
            if (!expected.empty()) {
                EXPECT_TRUE(expected.count(dataType)) << where << ": data type \"" << dataType << "\" for "
                                                      << field->DebugString();
            }
        }
    }
}
