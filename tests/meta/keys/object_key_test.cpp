/*
 * Checks the functions that build, print, parse and classify object keys, which pair an object
 * type with at most one value: a number, a text or a time stamp. Small builders make the keys, and
 * tables of cases then run them through the functions under test. A key with a time stamp stands
 * for an item not yet saved, so the current time matters and one test fixes the clock. Several
 * tables pin down how an unset value differs from 0 or from an empty text.
 */
#include "meta/keys/object_key.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace miravolt_api;
using meta::ObjectKeyParts;

namespace {

// Leaves the value unset, which is a state of its own: such a key prints as "Asset(null)", while
// one holding 0 has the number case set.
ObjectKey keyOf(ObjectType type)
{
    ObjectKey key;
    key.set_objecttype(type);
    return key;
}

ObjectKey withId(ObjectType type, int id)
{
    ObjectKey key = keyOf(type);
    key.set_int32value(id);
    return key;
}

ObjectKey withText(ObjectType type, const std::string &text)
{
    ObjectKey key = keyOf(type);
    key.set_stringvalue(text);
    return key;
}

// The two mutable calls reach the same stamp, since the first one creates it and selects the time
// stamp as the key's value. Even with 0 seconds and 0 nanos the key would count as having a stamp.
ObjectKey withStamp(ObjectType type, std::int64_t seconds, int nanos = 0)
{
    ObjectKey key = keyOf(type);
    key.mutable_timestampvalue()->set_seconds(seconds);
    key.mutable_timestampvalue()->set_nanos(nanos);
    return key;
}

// 2024-05-01T09:35:30Z
constexpr std::int64_t kMay1 = 1714556130;

// Pins which part decides the value of a new key: a text goes before an id, an id is taken even
// when it is 0, and with no parts the key gets the current time.
TEST(ObjectKeysTest, MakingKeys)
{
    // The 123 ms are there to show that the fraction of the second survives: 123 ms come back as
    // 123'000'000 nanoseconds below.
    testing_support::FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(9, 35, 30, 123), Qt::UTC));

    const ObjectKey both = meta::objectKeyFor(ObjectType_Asset, ObjectKeyParts{.id = 5, .stringValue = "x"});
    EXPECT_EQ(both.key_value_case(), ObjectKey::kStringValue);
    EXPECT_EQ(both.stringvalue(), "x");

    // An id of 0 must still select the number case. Were 0 taken for "not given", the key would
    // get a time stamp and count as new.
    const ObjectKey id = meta::objectKeyFor(ObjectType_Asset, ObjectKeyParts{.id = 0});
    EXPECT_TRUE(id.has_int32value());
    EXPECT_EQ(id.int32value(), 0);

    const ObjectKey fresh = meta::objectKeyFor(ObjectType_Defect);
    ASSERT_TRUE(fresh.has_timestampvalue());
    EXPECT_EQ(fresh.timestampvalue().seconds(), kMay1);
    EXPECT_EQ(fresh.timestampvalue().nanos(), 123'000'000);
    EXPECT_TRUE(meta::isNewItem(fresh));
    EXPECT_FALSE(meta::isExistingItem(fresh));

    // A creation time handed in replaces the clock's time, so the key holds 42 seconds and not the
    // fixed time above.
    google::protobuf::Timestamp created;
    created.set_seconds(42);
    const ObjectKey given = meta::objectKeyFor(ObjectType_Defect, ObjectKeyParts{.createTime = created});
    EXPECT_EQ(given.timestampvalue().seconds(), 42);
}

// Covers the text form of a key, the type name followed by the value in parentheses. An unset
// value prints as null, but an empty text prints as nothing between the parentheses.
TEST(ObjectKeysTest, KeyText)
{
    // A stamp prints three digits of fraction, or six when the microseconds need them. 123'456'789
    // ns gives .123456, so the last three digits are cut and not rounded up to .123457, and 5'000
    // ns gives .000005. A whole second still prints .000.
    const struct {
        ObjectKey key;
        const char *text;
    } cases[] = {
        {withId(ObjectType_Asset, 1234), "Asset(1234)"},
        {withId(ObjectType_Asset, -3), "Asset(-3)"},
        {withText(ObjectType_Filter, "/Filters/Open work"), "Filter(/Filters/Open work)"},
        {keyOf(ObjectType_Asset), "Asset(null)"},
        {withStamp(ObjectType_Defect, kMay1, 123'000'000), "Defect(2024-05-01T09:35:30.123Z)"},
        {withStamp(ObjectType_Defect, kMay1, 123'456'789), "Defect(2024-05-01T09:35:30.123456Z)"},
        {withStamp(ObjectType_Defect, kMay1, 5'000), "Defect(2024-05-01T09:35:30.000005Z)"},
        {withStamp(ObjectType_Defect, kMay1), "Defect(2024-05-01T09:35:30.000Z)"},
        {withText(ObjectType_OrganisationUnit, ""), "OrganisationUnit()"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(meta::objectKeyString(c.key), c.text) << c.text;

    // With false as the second argument a time stamp yields no id text, while a number is still
    // written. The result is then nullopt and not an empty text, which could be a real value.
    EXPECT_EQ(meta::objectKeyIdString(withStamp(ObjectType_Defect, kMay1), false), std::nullopt);
    EXPECT_EQ(meta::objectKeyIdString(withId(ObjectType_Asset, 7), false), "7");
}

// The type decides how the same text is read. Filter and query keys keep it as text, while asset
// and hierarchy keys want a number.
TEST(ObjectKeysTest, KeyFromIdText)
{
    const auto parsed = [](ObjectType type, std::string_view text) { return meta::objectKeyFromString(type, text); };

    // "42" looks like a number but stays text for a filter, and an empty text gives a query key
    // with an empty value instead of no key.
    EXPECT_EQ(parsed(ObjectType_Filter, "42")->stringvalue(), "42");
    EXPECT_EQ(parsed(ObjectType_Filter, "42")->key_value_case(), ObjectKey::kStringValue);
    EXPECT_EQ(parsed(ObjectType_Query, "")->stringvalue(), "");

    // Blanks around the number are dropped, but a blank inside it, as in "4 2" below, makes the
    // text unreadable.
    const auto id = parsed(ObjectType_Asset, " 42 ");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->key_value_case(), ObjectKey::kInt32Value);
    EXPECT_EQ(id->int32value(), 42);
    EXPECT_EQ(id->objecttype(), ObjectType_Asset);
    EXPECT_EQ(parsed(ObjectType_Asset, "-7")->int32value(), -7);
    EXPECT_EQ(parsed(ObjectType_Asset, "+7")->int32value(), 7);
    EXPECT_EQ(parsed(ObjectType_Hierarchy, "12")->int32value(), 12);

    // Text that is no number is tried as a time stamp for an asset. A hierarchy refuses the same
    // stamp, as the list of failures below shows.
    const auto stamp = parsed(ObjectType_Asset, "2024-05-01T09:35:30Z");
    ASSERT_TRUE(stamp);
    ASSERT_TRUE(stamp->has_timestampvalue());
    EXPECT_EQ(stamp->timestampvalue().seconds(), kMay1);
    // The text a new key writes reads back as the same key.
    const auto again = parsed(ObjectType_Defect, "2024-05-01T09:35:30.123Z");
    ASSERT_TRUE(again);
    EXPECT_EQ(meta::objectKeyString(*again), "Defect(2024-05-01T09:35:30.123Z)");

    // 99999999999 is above 2147483647, the largest 32-bit number, and must give no key instead of
    // a wrapped id. "+-4" fails because one sign at most is read.
    for (const auto &[type, text] : {std::pair{ObjectType_Asset, "abc"}, {ObjectType_Hierarchy, "abc"},
             {ObjectType_Hierarchy, "2024-05-01T09:35:30Z"}, {ObjectType_Asset, "99999999999"},
             {ObjectType_Hierarchy, "99999999999"}, {ObjectType_Asset, ""}, {ObjectType_Asset, "4 2"},
             {ObjectType_Asset, "+-4"}})
        EXPECT_EQ(parsed(type, text), std::nullopt) << text;
}

// Root, empty and valid are three separate questions, and no one of them follows from another. A
// hierarchy of -1 is root but not empty, one of 0 is empty but not root, and an asset of 0 is all
// three.
TEST(ObjectKeysTest, RootEmptyAndValidKeys)
{
    // Hierarchies differ most from the other types: without a value or with 0 they are invalid,
    // whereas an asset is valid in both cases. A stamped hierarchy counts as root and empty, a
    // stamped asset as neither. Type None is invalid even with an id.
    const struct {
        const char *name;
        ObjectKey key;
        bool root;
        bool empty;
        bool valid;
    } cases[] = {
        {"asset id 0", withId(ObjectType_Asset, 0), true, true, true},
        {"asset, only a type", keyOf(ObjectType_Asset), true, true, true},
        {"asset, a time stamp", withStamp(ObjectType_Asset, kMay1), false, false, true},
        {"asset 5", withId(ObjectType_Asset, 5), false, false, true},
        {"query /", withText(ObjectType_Query, "/"), true, true, true},
        {"query /Filters", withText(ObjectType_Query, "/Filters"), false, false, true},
        {"query, no value", keyOf(ObjectType_Query), true, true, true},
        {"hierarchy, no value", keyOf(ObjectType_Hierarchy), false, true, false},
        {"hierarchy -1", withId(ObjectType_Hierarchy, -1), true, false, true},
        {"hierarchy *", withText(ObjectType_Hierarchy, "*"), false, false, true},
        {"hierarchy 0", withId(ObjectType_Hierarchy, 0), false, true, false},
        {"hierarchy 7", withId(ObjectType_Hierarchy, 7), false, false, true},
        {"new hierarchy", withStamp(ObjectType_Hierarchy, kMay1), true, true, true},
        {"type None", withId(ObjectType_None, 5), false, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(meta::isRootObjectKey(c.key), c.root) << c.name;
        EXPECT_EQ(meta::isEmptyObjectKey(c.key), c.empty) << c.name;
        EXPECT_EQ(meta::isObjectKeyValid(c.key), c.valid) << c.name;
    }

    // The flag tells whether the key is used inside an object list editor. There the 0 of an
    // action category counts as a choice, so the key is no longer empty, while an asset of 0 stays
    // empty.
    const ObjectKey categoryRoot = withId(ObjectType_ActionCategory, 0);
    EXPECT_TRUE(meta::isEmptyObjectKey(categoryRoot, false));
    EXPECT_FALSE(meta::isEmptyObjectKey(categoryRoot, true));
    // Only the action categories are a real choice inside an object list editor.
    EXPECT_TRUE(meta::isEmptyObjectKey(withId(ObjectType_Asset, 0), true));
}

// New and existing are not opposites: an asset of 0, a filter with an empty text and the type None
// are neither. Code that needs an existing item must therefore ask for it and not negate
// isNewItem.
TEST(ObjectKeysTest, NewAndExistingItems)
{
    const struct {
        const char *name;
        ObjectKey key;
        bool isNew;
        bool existing;
    } cases[] = {
        {"asset 5", withId(ObjectType_Asset, 5), false, true},
        {"asset 0", withId(ObjectType_Asset, 0), false, false},
        {"filter path", withText(ObjectType_Filter, "/Filters/Open"), false, true},
        {"filter, empty text", withText(ObjectType_Filter, ""), false, false},
        {"new defect", withStamp(ObjectType_Defect, kMay1), true, false},
        {"type None, new", withStamp(ObjectType_None, kMay1), false, false},
        {"type None, id", withId(ObjectType_None, 5), false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(meta::isNewItem(c.key), c.isNew) << c.name;
        EXPECT_EQ(meta::isExistingItem(c.key), c.existing) << c.name;
    }
}

TEST(ObjectKeysTest, PathsAndSelections)
{
    // The context comes from the first segment after a leading slash, and of "Asset Types" only
    // the last word, "Types", is kept. A path without the leading slash has no context.
    for (const auto &[path, context] : {std::pair{"", ""}, {"/", ""}, {"Filters", ""}, {"/Asset Types/Pumps", "Types"},
             {"/Filters/Open work", "Filters"}, {"/Filters", "Filters"}})
        EXPECT_EQ(meta::getContextFromStringPath(withText(ObjectType_Filter, path)), context) << path;

    // The id is the last segment when that is a number, and a slash at the end is ignored, so
    // "/Filters/7/" gives 7. Otherwise the result is 0.
    for (const auto &[path, id] : {std::pair{"/", 0}, {"", 0}, {"/Filters/Pumps/42", 42}, {"/Filters/7/", 7},
             {"/Filters/x", 0}, {"42", 42}})
        EXPECT_EQ(meta::getValidFilterId(withText(ObjectType_Filter, path)), id) << path;

    using Ids = std::vector<std::int64_t>;
    const struct {
        const char *text;
        bool multiple;
        Ids ids;
    } selections[] = {
        {"[12, 15, 20]", true, {12, 15, 20}},
        {"[ 4 ,17, 23 ]", true, {4, 17, 23}},
        {"[7]", true, {7}},
        {"[12, x]", false, {}},
        {"42", false, {}},
        {"[]", false, {}},
        // The list may stand anywhere, but the ids are read from the text without its first
        // and last characters.
        {"ids [1, 2]", true, {2}},
    };
    // For "ids [1, 2]" the text without its ends is "ds [1, 2". Split at the comma, "ds [1" is no
    // number and drops out, which leaves only 2.
    for (const auto &s : selections) {
        const ObjectKey key = withText(ObjectType_Asset, s.text);
        EXPECT_EQ(meta::hasMultipleSelection(key), s.multiple) << s.text;
        EXPECT_EQ(meta::getSelectedIds(key), s.ids) << s.text;
    }
}

TEST(ObjectKeysTest, TypeNamesAndLists)
{
    // Upper and lower case do not matter, and the type may be written with or without its prefix,
    // but blanks or underscores inside the name do.
    for (const char *name : {"ObjectType_LogBook", "logbook", "ObjectType.LogBook", "LOGBOOK", "objecttype_logbook"})
        EXPECT_EQ(meta::objectTypeFromName(name), ObjectType_LogBook) << name;
    for (const char *name : {"log book", "", "ObjectType_", "Log_Book"})
        EXPECT_EQ(meta::objectTypeFromName(name), ObjectType_None) << name;
    // Eleven other characters, as many as in "ObjectType_", may stand before the name, so the
    // prefix is not compared with its expected text.
    EXPECT_EQ(meta::objectTypeFromName("xxxxxxxxxxxAsset"), ObjectType_Asset);
    EXPECT_EQ(meta::objectTypeFromName("AssetType"), ObjectType_AssetType);

    // Without a value to read, the type picks the default: "/" for a filter, a set 0 for an asset,
    // and no key for a hierarchy.
    EXPECT_EQ(meta::readObjectKey(ObjectType_Filter)->stringvalue(), "/");
    EXPECT_EQ(meta::readObjectKey(ObjectType_Asset)->int32value(), 0);
    EXPECT_TRUE(meta::readObjectKey(ObjectType_Asset)->has_int32value());
    EXPECT_EQ(meta::readObjectKey(ObjectType_Hierarchy), std::nullopt);

    const std::vector<ObjectType> hierarchies{ObjectType_Asset, ObjectType_Request, ObjectType_OrganisationUnit,
        ObjectType_Location, ObjectType_Function, ObjectType_AssetType, ObjectType_AttributeSet,
        ObjectType_ActionCategory, ObjectType_DocumentContainer, ObjectType_Hierarchy, ObjectType_Resource};
    // Walking the enum's descriptor checks the declared values one by one, so a type added later
    // is expected to be no hierarchy until it is put on the list above.
    const google::protobuf::EnumDescriptor *types = ObjectType_descriptor();
    int count = 0;
    for (int i = 0; i < types->value_count(); ++i) {
        const auto type = static_cast<ObjectType>(types->value(i)->number());
        const bool expected = std::find(hierarchies.begin(), hierarchies.end(), type) != hierarchies.end();
        EXPECT_EQ(meta::isHierarchyType(type), expected) << types->value(i)->name();
        // The bool adds 0 or 1. The total makes sure that the walk really met the eleven listed
        // types.
        count += meta::isHierarchyType(type);
    }
    EXPECT_EQ(count, 11);

    // Size, first and last entry are pinned because the list has an order, which a mere membership
    // test would not notice.
    EXPECT_EQ(meta::relatedTypes().size(), 34u);
    EXPECT_EQ(meta::relatedTypes().front(), ObjectType_AssetType);
    EXPECT_EQ(meta::relatedTypes().back(), ObjectType_Filter);
    EXPECT_TRUE(meta::isRelatedType(ObjectType_ResourceC));
    EXPECT_FALSE(meta::isRelatedType(ObjectType_Hierarchy));
}

} // namespace
