/*
 * Turns YAML text into an ObjectMetaData and checks what was read, what was refused and what was
 * reported. The text goes through yaml-cpp, then yamlToJson, then fromMap, so the types settled by
 * the YAML step decide what the attribute reader accepts. Results come back in two lists,
 * attributes and errors, and the reported failures also reach the console, so a ConsoleCapture is
 * set up before the parse. A faulty entry costs only itself, while a document without an attribute
 * list throws.
 */
#include "meta/metadata/object_meta_data.h"

#include "meta/log/console.h"
#include "meta/metadata/meta_error.h"
#include "meta/metadata/yaml_to_json.h"

#include <yaml-cpp/yaml.h>

#include <gtest/gtest.h>

namespace {

meta::ObjectMetaData parse(const std::string &yaml)
{
    return meta::ObjectMetaData::fromMap(meta::yamlToJson(YAML::Load(yaml)));
}

} // namespace

TEST(ObjectMetaData, ReadsEntriesAndSkipsTheFaultyOnes)
{
    meta::ConsoleCapture console;
    const meta::ObjectMetaData data = parse(R"(
title: ignored
attributes:
  - caption: No path, dropped silently
  - path: AssetID
    data_type: Int32
    primary_key: true
    length: 12
    decimal_places: 2
    is_hierarchy_field: true
  - path: Name
    length: "12"
  - path: 42
  - plain text entry
  - path: ParentID
    isHierarchyField: true
    read_only: true
    required: true
    is_nullable: true
    foreign_table: tblAsset
    foreign_column: AssetID
    parameter: P
    parameter_type: CodeListName
    caption: Parent
    input_type: multiline
  - path: Flag
    read_only: "yes"
)");
    // Of the seven entries, AssetID and ParentID are read. Name and Flag fail on a value of the
    // wrong type, and the other three have no text path to report them by: one lacks it, one has
    // the number 42, one is no map at all.
    ASSERT_EQ(data.attributes.size(), 2u);
    const meta::ObjectAttributeData &id = data.attributes[0];
    EXPECT_EQ(id.path, "AssetID");
    EXPECT_EQ(id.dataType, "Int32");
    EXPECT_EQ(id.length, 12);
    EXPECT_EQ(id.decimalPlaces, 2);
    EXPECT_TRUE(id.primaryKey);
    EXPECT_FALSE(id.isHierarchyField) << "only the camel-case key counts";
    // Flags that the entry leaves out read as false, and the optional texts below stay unset.
    EXPECT_FALSE(id.readOnly || id.required || id.isNullable);
    EXPECT_FALSE(id.caption || id.parameter || id.foreignTable || id.inputType);

    const meta::ObjectAttributeData &parent = data.attributes[1];
    EXPECT_TRUE(parent.isHierarchyField && parent.readOnly && parent.required && parent.isNullable);
    EXPECT_EQ(parent.foreignTable, "tblAsset");
    EXPECT_EQ(parent.foreignColumn, "AssetID");
    EXPECT_EQ(parent.parameter, "P");
    EXPECT_EQ(parent.parameterType, "CodeListName");
    EXPECT_EQ(parent.caption, "Parent");
    EXPECT_EQ(parent.inputType, "multiline");

    // Entries with a readable path that fail are printed and listed; the others vanish.
    ASSERT_EQ(data.errors.size(), 2u);
    // rfind with start position 0 can only match at the very beginning, so a result of 0 means the
    // message starts with this prefix.
    EXPECT_EQ(data.errors[0].rfind("failed to read object attribute 'Name', err: ", 0), 0u) << data.errors[0];
    EXPECT_NE(data.errors[0].find("length"), std::string::npos);
    EXPECT_EQ(data.errors[1].rfind("failed to read object attribute 'Flag', err: ", 0), 0u);
    EXPECT_TRUE(console.contains(data.errors[0]));
    EXPECT_TRUE(console.contains(data.errors[1]));
    EXPECT_FALSE(console.contains("No path"));
    EXPECT_FALSE(console.contains("'42'"));
}

TEST(ObjectMetaData, NeedsAnAttributeList)
{
    // No list, a number and a map in its place: each makes the whole document fail, since there
    // are no entries to skip. An empty list is valid and gives no attributes.
    for (const char *yaml : {"other: 1", "attributes: 3", "attributes: {a: 1}"})
        EXPECT_THROW(parse(yaml), meta::MetaError) << yaml;
    EXPECT_TRUE(parse("attributes: []").attributes.empty());
}

TEST(ObjectMetaData, AnEntryThatCannotBeReadCostsOnlyItself)
{
    meta::ConsoleCapture console;
    // A caption of the wrong kind holding bytes that are no UTF-8, and a length beyond 64 bits.
    const meta::ObjectMetaData data = parse("attributes:\n"
                                            "  - path: Bad\n    caption: [\"\xff\xfe\"]\n"
                                            "  - path: Long\n    length: 18446744073709551615\n"
                                            "  - path: Good\n    length: 9223372036854775807\n");
    ASSERT_EQ(data.attributes.size(), 1u);
    EXPECT_EQ(data.attributes[0].path, "Good");
    // INT64_MAX is the largest length that fits. The value under Long is 2^64 - 1, which the YAML
    // step still holds as an unsigned integer, so it is the attribute reader that has to refuse
    // it.
    EXPECT_EQ(data.attributes[0].length, INT64_MAX);
    ASSERT_EQ(data.errors.size(), 2u);
    EXPECT_NE(data.errors[0].find("\"caption\" must be text, not list"), std::string::npos) << data.errors[0];
    EXPECT_NE(data.errors[1].find("\"length\" must be an integer of 64 bits"), std::string::npos) << data.errors[1];
}
