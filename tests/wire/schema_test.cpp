// The schema as the build compiled it, read back from the descriptor set of the package: the
// counts of messages, enumerations, services and methods, every method's types, and the field
// numbers that are easy to get wrong.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include "wire_tests_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace pb = google::protobuf;

// Has no trailing dot; the lookups add the dot themselves.
constexpr const char *kPackage = "miravolt_api";

// The pool built from <build>/proto/miravolt_api.desc.
const pb::DescriptorPool &pool()
{
    // Built on the first call and never freed, so the descriptors handed out stay valid until the
    // process ends and tests may keep plain pointers to them.
    static const pb::DescriptorPool *built = [] {
        auto *result = new pb::DescriptorPool;
        // Binary mode keeps the platform from translating line ends inside the serialized bytes.
        std::ifstream in(MIRAVOLT_DESCRIPTOR_SET, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        pb::FileDescriptorSet set;
        // ADD_FAILURE records the problem without stopping. The pool is then returned with
        // whatever was built, and later lookups give null.
        if (!set.ParseFromString(bytes.str()))
            ADD_FAILURE() << "cannot read " << MIRAVOLT_DESCRIPTOR_SET;
        for (const auto &file : set.file()) {
            // A file can only be built once its imports are in the pool, so the set has to contain
            // the imports and list them before the files that use them.
            if (!result->BuildFile(file))
                ADD_FAILURE() << "cannot build " << file.name();
        }
        return result;
    }();
    return *built;
}

// The pool is only asked for files by name here, so the names come from reading the descriptor set
// again. Filtering by package leaves out imports such as the google.protobuf files. The pointers
// returned belong to pool(), not to the local set.
std::vector<const pb::FileDescriptor *> packageFiles()
{
    std::vector<const pb::FileDescriptor *> files;
    pb::FileDescriptorSet set;
    std::ifstream in(MIRAVOLT_DESCRIPTOR_SET, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    set.ParseFromString(bytes.str());
    for (const auto &file : set.file()) {
        const pb::FileDescriptor *built = pool().FindFileByName(file.name());
        if (built && built->package() == kPackage)
            files.push_back(built);
    }
    return files;
}

// Visits a message before its nested ones, at any depth. The entry types that protobuf generates
// for map fields are nested messages too, so visitors see them and have to tell them apart if it
// matters.
void forEachMessage(const pb::Descriptor *message, const std::function<void(const pb::Descriptor *)> &visit)
{
    visit(message);
    for (int i = 0; i < message->nested_type_count(); ++i)
        forEachMessage(message->nested_type(i), visit);
}

// Gives null for an unknown name, and the name is taken without the package. A nested message
// needs its outer name in front, separated by a dot.
const pb::Descriptor *message(const std::string &name)
{
    return pool().FindMessageTypeByName(std::string(kPackage) + "." + name);
}

// Spells a type the way the tables below write it, such as "int32", "repeated int32 packed" or
// "map<string,miravolt_api.TimestampValue>".
std::string typeOf(const pb::FieldDescriptor *field)
{
    const auto base = [](const pb::FieldDescriptor *f) -> std::string {
        if (f->message_type())
            return f->message_type()->full_name();
        if (f->enum_type())
            return f->enum_type()->full_name();
        // Only scalars get here, and their name is the one used in .proto files.
        return f->type_name();
    };
    // Has to come before the check for repeated fields: a map is stored as a repeated entry
    // message and would otherwise be reported as one.
    if (field->is_map())
        return "map<" + base(field->message_type()->map_key()) + "," + base(field->message_type()->map_value()) + ">";
    if (field->is_repeated())
        return std::string("repeated ") + base(field) + (field->is_packed() ? " packed" : "");
    return base(field);
}

TEST(Schema, HasEveryMessageEnumerationAndServiceOfThePackage)
{
    int messages = 0;
    int mapEntries = 0;
    int enums = 0;
    int services = 0;
    int methods = 0;
    std::set<std::string> serverStreaming;
    std::set<std::string> clientStreaming;
    for (const pb::FileDescriptor *file : packageFiles()) {
        // Only enumerations declared at the top level of the file; those inside messages are added
        // by the visitor, so none is counted twice.
        enums += file->enum_type_count();
        for (int i = 0; i < file->message_type_count(); ++i) {
            // The visitor runs for nested messages as well, and puts generated map entries into a
            // separate count.
            forEachMessage(file->message_type(i), [&](const pb::Descriptor *m) {
                (m->options().map_entry() ? mapEntries : messages) += 1;
                enums += m->enum_type_count();
            });
        }
        services += file->service_count();
        for (int i = 0; i < file->service_count(); ++i) {
            const pb::ServiceDescriptor *service = file->service(i);
            methods += service->method_count();
            for (int j = 0; j < service->method_count(); ++j) {
                const pb::MethodDescriptor *method = service->method(j);
                // Joined with a dot here, whereas the method table test joins service and method
                // with a slash.
                const std::string name = service->name() + "." + method->name();
                if (method->server_streaming())
                    serverStreaming.insert(name);
                if (method->client_streaming())
                    clientStreaming.insert(name);
            }
        }
    }
    // Nested messages are included and map entries are not. Adding or removing a message in the
    // schema means changing this total.
    EXPECT_EQ(messages, 321 + 158);
    // One entry type for each of the three map fields named in the failure text.
    EXPECT_EQ(mapEntries, 3) << "KeyParameterChanges, UploadHeaders, QueryStatisticsForGroups";
    EXPECT_EQ(enums, 38);
    EXPECT_EQ(services, 39);
    // The method table has to list the same number; the next test checks that.
    EXPECT_EQ(methods, 251);
    // The matcher needs exactly these names in any order, so a method that starts or stops
    // streaming fails as well as a missing one.
    EXPECT_THAT(serverStreaming,
        testing::UnorderedElementsAre("OfflineDataService.GetDownloadedData", "ViewService.FindMapObjectsStream",
            "ExportToExcel.ExportSQLResult", "ExportToExcel.GetDataForExportToExcel",
            "ExportToExcel.GetDataForZirePlus"));
    EXPECT_THAT(clientStreaming, testing::UnorderedElementsAre("DocumentService.AddNewDocumentImport"));
}

// tests/wire/service_methods.tsv lists every method with its types and call kind.
TEST(Schema, EveryMethodHasTheTypesAndKindOfTheMethodTable)
{
    // The table gives bare type names. The three in this set belong to protobuf, every other name
    // to the package, so a table row using another well-known type needs that type added here.
    const auto qualified = [](const std::string &name) {
        static const std::set<std::string> wellKnown = { "Empty", "Int32Value", "StringValue" };
        return (wellKnown.count(name) ? "google.protobuf." : "miravolt_api.") + name;
    };
    std::ifstream in(MIRAVOLT_SERVICE_METHODS);
    // Without this check a wrong path would give no rows, and the failure would only show up later
    // as a wrong count.
    ASSERT_TRUE(in) << MIRAVOLT_SERVICE_METHODS;
    std::set<std::string> listed;
    for (std::string line; std::getline(in, line);) {
        // Blank lines and lines starting with # carry no method.
        if (line.empty() || line[0] == '#')
            continue;
        std::stringstream cells(line);
        // The cells are in this fixed order, separated by tabs. A cell missing at the end of a
        // line leaves its string empty.
        std::string service, method, request, response, kind;
        std::getline(cells, service, '\t');
        std::getline(cells, method, '\t');
        std::getline(cells, request, '\t');
        std::getline(cells, response, '\t');
        std::getline(cells, kind, '\t');
        listed.insert(service + "/" + method);
        // Adds the method to the message of any failure in the rest of this pass through the loop.
        SCOPED_TRACE(service + "/" + method);
        const pb::ServiceDescriptor *s = pool().FindServiceByName(std::string(kPackage) + "." + service);
        // An ASSERT leaves the whole test, so after a wrong service name the remaining rows are
        // not checked.
        ASSERT_NE(s, nullptr);
        const pb::MethodDescriptor *m = s->FindMethodByName(method);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->input_type()->full_name(), qualified(request));
        EXPECT_EQ(m->output_type()->full_name(), qualified(response));
        // Any kind other than the two streaming words means that neither side streams.
        EXPECT_EQ(m->client_streaming(), kind == "client_streaming");
        EXPECT_EQ(m->server_streaming(), kind == "server_streaming");
    }
    // The names are in a set, so a method listed twice counts once and leaves the total below 251.
    EXPECT_EQ(listed.size(), 251u);
    // The loop above proves that each listed method exists; this one proves the reverse, that each
    // method of the package is listed.
    for (const pb::FileDescriptor *file : packageFiles()) {
        for (int i = 0; i < file->service_count(); ++i) {
            for (int j = 0; j < file->service(i)->method_count(); ++j) {
                const std::string name = file->service(i)->name() + "/" + file->service(i)->method(j)->name();
                EXPECT_TRUE(listed.count(name)) << name << " is not in the method table";
            }
        }
    }
}

struct FieldCase {
    // The name without the package, as message() expects it.
    const char *message;
    int number;
    // The name as declared in the schema, with its capitals and underscores, not the JSON name.
    const char *name;
    // Spelled exactly as typeOf() returns it, including the word packed.
    const char *type;
};

TEST(Schema, FieldsThatAreEasyToGetWrong)
{
    // Several rows hold neighbouring names whose numbers do not follow them: in
    // AssetInspectionRecord, UserList1 is 105, UserList2 is 101 and UserList3 is 97. Numbers also
    // differ between similar messages, as DocumentLocation is 293 in AssetInspectionEntity and 302
    // in DefectEntity. A wrong number would still compile, and values would then be read into the
    // wrong field.
    const FieldCase cases[] = {
        { "AssetRecord", 342, "KeyParameterChanges", "map<string,miravolt_api.TimestampValue>" },
        { "AssetInspectionRecord", 97, "UserList3", "google.protobuf.Int32Value" },
        { "AssetInspectionRecord", 101, "UserList2", "google.protobuf.Int32Value" },
        { "AssetInspectionRecord", 102, "UserList4", "google.protobuf.Int32Value" },
        { "AssetInspectionRecord", 105, "UserList1", "google.protobuf.Int32Value" },
        { "AssetInspectionRecord", 132, "UserList5", "google.protobuf.Int32Value" },
        { "AssetInspectionRecord", 185, "UserText17", "google.protobuf.StringValue" },
        { "AssetInspectionRecord", 221, "UserCheck9", "bool" },
        { "AssetInspectionRecord", 290, "UserList30", "google.protobuf.Int32Value" },
        { "DefectRecord", 105, "UserList1", "google.protobuf.Int32Value" },
        { "DefectRecord", 132, "UserList5", "google.protobuf.Int32Value" },
        { "DefectRecord", 185, "UserText17", "google.protobuf.StringValue" },
        { "DefectRecord", 221, "UserCheck9", "bool" },
        { "DefectRecord", 290, "UserList30", "google.protobuf.Int32Value" },
        { "DefectRecord", 5, "DefectDescription", "string" },
        { "AssetInspectionEntity", 301, "lock", "miravolt_api.Lock" },
        { "AssetInspectionEntity", 293, "DocumentLocation", "google.protobuf.StringValue" },
        { "DefectEntity", 301, "lock", "miravolt_api.Lock" },
        { "DefectEntity", 302, "DocumentLocation", "google.protobuf.StringValue" },
        { "AssetTypeEntity", 7, "lock", "miravolt_api.Lock" },
        { "ContractorEntity", 5, "lock", "miravolt_api.Lock" },
        { "GenerateDocumentLinkCommand", 3, "X_thumbnail_parameter", "google.protobuf.StringValue" },
        { "TagAsInspectedCommand", 1, "AssetIDs", "repeated int32 packed" },
        { "UserRecord", 10, "AssetsPermission", "miravolt_api.Permission" },
        { "Document", 12, "ContentLength", "int64" },
        { "ValueTransactionTypes", 1, "TansactionValues", "repeated miravolt_api.ValueTransactionEnum packed" },
        { "LogbookReadingsRecordSet", 15, "Reading7", "string" },
        { "LogbookReadingsRecordSet", 16, "Reading7Unit", "google.protobuf.Int32Value" },
        { "LogbookReadingsRecordSet", 32, "Reading15Unit", "google.protobuf.Int32Value" },
        { "LogBookReadings", 12, "Reading7", "google.protobuf.DoubleValue" },
        { "UserHistoryItem", 2, "Link", "miravolt_api.ItemLink" },
        { "UpdateUserHierarchyOrderCommand", 2, "OrderOffset", "int32" },
        { "CreateFunctionCommand", 2, "ParentID", "google.protobuf.Int32Value" },
        { "DownloadOfflineStreamDataResult", 17, "ListAssetsEntityData", "miravolt_api.ListAssetsEntityStreamData" },
    };
    for (const FieldCase &c : cases) {
        SCOPED_TRACE(std::string(c.message) + " " + std::to_string(c.number));
        const pb::Descriptor *m = message(c.message);
        ASSERT_NE(m, nullptr);
        const pb::FieldDescriptor *field = m->FindFieldByNumber(c.number);
        // Looking up by number and comparing the name afterwards shows which field really holds
        // the number when two were swapped.
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->name(), c.name);
        EXPECT_EQ(typeOf(field), c.type);
    }
}

TEST(Schema, JsonNamesDropUnderscoresAndUpperCaseTheNextLetter)
{
    // X_thumbnail_parameter loses both underscores, and t and p become capitals. The leading X
    // stays as declared.
    EXPECT_EQ(message("GenerateDocumentLinkCommand")->FindFieldByNumber(3)->json_name(), "XThumbnailParameter");
    // A name without underscores is unchanged, and its first letter is not raised to a capital.
    EXPECT_EQ(message("ExtensionConfiguration")->FindFieldByName("codeValue")->json_name(), "codeValue");
    EXPECT_EQ(message("JobState")->FindFieldByNumber(1)->json_name(), "jobKey");
}

// Messages whose numbers are exactly these (gaps are the server's).
TEST(Schema, MessagesWithExactlyTheseNumbers)
{
    // An empty list means the message exists and has no fields at all.
    const std::map<std::string, std::vector<int>> cases = {
        { "DeleteRetireAssetsCommand", { 3 } },
        { "RollbackTransactionsCommand", { 1, 3 } },
        { "DeleteCsvImportCommand", { 3 } },
        { "DeleteCustomHyperlinkDefinitionCommand", { 2 } },
        { "GetCustomHyperlinkDefinitionsRequest", {} },
        { "AddFolderCommand", { 2 } },
        { "DeleteImportDocumentCommand", { 3 } },
        { "ChangeDocumentDescriptionCommand", { 1, 2, 11 } },
        { "InspectionRecord", { 3, 4, 5, 6, 7 } },
        { "GetGeoPackageDescriptionRequest", { 3 } },
        { "StartGeoPackageImportCommand", { 3 } },
        { "DeleteGeoPackageImportCommand", { 3 } },
        { "DeleteGeoUpdateCommand", { 3 } },
        { "SetGeoPackageImportOptionsCommand", { 1, 3 } },
        { "CreateLogBookActionsCommand", { 4 } },
        { "GetCopyDownFieldNamesRequest", { 3 } },
        { "SetCopyDownFieldNamesCommand", { 2, 4 } },
        { "OfflineJobIDCommand", { 3 } },
    };
    for (const auto &[name, numbers] : cases) {
        SCOPED_TRACE(name);
        const pb::Descriptor *m = message(name);
        ASSERT_NE(m, nullptr);
        // Fields are collected in the order they are declared, so a message that declared its
        // numbers out of order would fail even with the right set.
        std::vector<int> found;
        for (int i = 0; i < m->field_count(); ++i)
            found.push_back(m->field(i)->number());
        // Comparing the whole list catches an extra field as well as a missing or renumbered one.
        EXPECT_EQ(found, numbers);
    }
}

TEST(Schema, NumbersThatAreNotUsed)
{
    // Only the listed numbers are checked; the messages may have other fields. A field added under
    // one of these numbers fails here.
    const std::map<std::string, std::vector<int>> cases = {
        { "ContractorRecord", { 12 } },
        { "AssetTypeRecord", { 1, 2, 3, 4, 5 } },
        { "Document", { 13 } },
        { "AddDocumentCommand", { 6, 7 } },
        { "UserHistoryItem", { 1 } },
        { "GetCodeListsQuery", { 3, 5 } },
        { "AttributeSetField", { 5, 7, 8, 9 } },
        { "DownloadOfflineStreamDataResult", { 1 } },
        { "LocationSetEntity", { 3 } },
    };
    for (const auto &[name, numbers] : cases) {
        SCOPED_TRACE(name);
        const pb::Descriptor *m = message(name);
        ASSERT_NE(m, nullptr);
        for (int number : numbers)
            EXPECT_EQ(m->FindFieldByNumber(number), nullptr) << number;
    }
    const pb::Descriptor *inspection = message("AssetInspectionEntity");
    // Both ends are included, so the first number allowed again is 116.
    for (int number = 7; number <= 115; ++number)
        EXPECT_EQ(inspection->FindFieldByNumber(number), nullptr) << number;
    EXPECT_EQ(inspection->FindFieldByNumber(3), nullptr);
}

TEST(Schema, OneofMembership)
{
    const pb::Descriptor *anyValue = message("AnyValue");
    ASSERT_NE(anyValue, nullptr);
    std::vector<int> expected;
    // Each pair is a range with both ends included. Together they give 16 + 8 + 10 + 3 + 1 = 38
    // numbers.
    for (const auto &[from, to] :
        std::vector<std::pair<int, int>> { { 1, 16 }, { 19, 26 }, { 28, 37 }, { 67, 69 }, { 1000, 1000 } }) {
        for (int n = from; n <= to; ++n)
            expected.push_back(n);
    }
    std::vector<int> numbers;
    for (int i = 0; i < anyValue->field_count(); ++i) {
        const pb::FieldDescriptor *field = anyValue->field(i);
        numbers.push_back(field->number());
        // Has to stop the test here, since the next line reads the name of the oneof.
        ASSERT_NE(field->containing_oneof(), nullptr) << field->name();
        EXPECT_EQ(field->containing_oneof()->name(), "AnyvalueOneof") << field->name();
    }
    // Neither side is sorted, so this also requires AnyValue to declare its members in ascending
    // order.
    EXPECT_EQ(numbers, expected);

    // Fields next to a oneof that are not in it.
    EXPECT_EQ(message("JobCreationDetails")->FindFieldByNumber(10)->real_containing_oneof(), nullptr);
    // An optional proto3 field sits in a generated oneof of its own, which containing_oneof()
    // would report. real_containing_oneof() ignores it and gives null here.
    EXPECT_EQ(message("JobResult")->FindFieldByName("error")->real_containing_oneof(), nullptr);
    EXPECT_EQ(message("JobResult")->FindFieldByName("empty")->real_containing_oneof()->name(), "outcome");
    // Field 1, the object type, is not among them, so it can be set together with any of these
    // three.
    for (int n : { 2, 3, 4 })
        EXPECT_EQ(message("ObjectKey")->FindFieldByNumber(n)->real_containing_oneof()->name(), "key_value");
}

TEST(Schema, EnumerationValuesThatAreEasyToGetWrong)
{
    // An unknown enumeration or member gives an empty optional, which equals no number. The check
    // then fails without dereferencing null.
    const auto value = [](const std::string &enumName, const std::string &member) -> std::optional<int> {
        const pb::EnumDescriptor *e = pool().FindEnumTypeByName(std::string(kPackage) + "." + enumName);
        if (!e)
            return std::nullopt;
        const pb::EnumValueDescriptor *v = e->FindValueByName(member);
        return v ? std::optional<int>(v->number()) : std::nullopt;
    };
    // Negative members are allowed in an enumeration as long as the first declared one is 0.
    EXPECT_EQ(value("Permission", "Permission_NoAccess"), -1);
    EXPECT_EQ(value("Permission", "Permission_NotSet"), 0);
    EXPECT_EQ(value("BatchRevaluationMethod", "Age"), -1);
    EXPECT_EQ(value("SendEmailOption", "SendEmailOption_No"), -1);
    EXPECT_EQ(value("ActionType", "ActionType_Unknown"), 9999);
    EXPECT_EQ(value("CodeListType", "CodeListType_Unknown"), 9999);

    // The ASSERT inside returns only from this lambda, so the calls that follow still run after a
    // missing enumeration.
    const auto lacks = [](const std::string &enumName, std::vector<int> numbers) {
        const pb::EnumDescriptor *e = pool().FindEnumTypeByName(std::string(kPackage) + "." + enumName);
        ASSERT_NE(e, nullptr) << enumName;
        for (int n : numbers)
            EXPECT_EQ(e->FindValueByNumber(n), nullptr) << enumName << " " << n;
    };
    lacks("ActionType", { 12 });
    lacks("CodeListType", { 7 });
    lacks("ValueType", { 14, 16, 17 });
    lacks("CompareOperator", { 15 });

    // Every enumeration starts with its zero member, as the server's proto3 schema requires.
    for (const pb::FileDescriptor *file : packageFiles()) {
        // value(0) is the member declared first, which need not be the one with the lowest number:
        // Permission_NoAccess is -1.
        for (int i = 0; i < file->enum_type_count(); ++i)
            EXPECT_EQ(file->enum_type(i)->value(0)->number(), 0) << file->enum_type(i)->name();
    }
}

// Every repeated scalar and enumeration field is packed, every singular field tracks presence.
TEST(Schema, RepeatedScalarsArePackedAndSingularFieldsTrackPresence)
{
    for (const pb::FileDescriptor *file : packageFiles()) {
        for (int i = 0; i < file->message_type_count(); ++i) {
            forEachMessage(file->message_type(i), [](const pb::Descriptor *m) {
                for (int j = 0; j < m->field_count(); ++j) {
                    const pb::FieldDescriptor *field = m->field(j);
                    // is_packable() is false for strings, bytes and messages, which have no packed
                    // encoding, so those repeated fields are left out, maps included.
                    if (field->is_repeated() && field->is_packable()) {
                        EXPECT_TRUE(field->is_packed()) << field->full_name();
                    }
                    if (!field->is_repeated()) {
                        // Presence is what separates a field set to 0 or false from one never set.
                        // The JSON and text forms depend on it when they write such values instead
                        // of leaving them out.
                        EXPECT_TRUE(field->has_presence()) << field->full_name();
                    }
                    // With a required field, parsing a message that lacks it would fail.
                    EXPECT_FALSE(field->is_required()) << field->full_name();
                    // A declared default would make an unset field read as something other than
                    // zero or empty.
                    EXPECT_FALSE(field->has_default_value()) << field->full_name();
                }
            });
        }
    }
}

} // namespace
