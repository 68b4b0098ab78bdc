/*
 * Pins which object keys stand for the root of their type and which root key is made for a type.
 * The rule depends on the group of the type: number keys, path keys and hierarchy keys each have
 * their own.
 */
#include "meta/keys/object_key.h"

#include <gtest/gtest.h>

using miravolt_api::ObjectKey;

namespace {

ObjectKey typeOnlyKey(miravolt_api::ObjectType type)
{
    ObjectKey key;
    key.set_objecttype(type);
    return key;
}

TEST(ObjectKeyTest, RootKeysPerGroupOfTypes)
{
    auto withId = [](miravolt_api::ObjectType type, int id) {
        ObjectKey key = typeOnlyKey(type);
        key.set_int32value(id);
        return key;
    };
    auto withText = [](miravolt_api::ObjectType type, const char *text) {
        ObjectKey key = typeOnlyKey(type);
        key.set_stringvalue(text);
        return key;
    };
    auto withStamp = [](miravolt_api::ObjectType type, int id) {
        ObjectKey key = typeOnlyKey(type);
        // Id 0 leaves the number unset, so the key carries just its type and a time stamp.
        if (id != 0)
            key.set_int32value(id);
        key.mutable_timestampvalue()->set_seconds(1);
        return key;
    };
    using namespace miravolt_api;
    // For assets an unset or zero id is the root, but a time stamp marks a new object and rules
    // that out. Filters use the path "/" or no path. A hierarchy key with neither id nor stamp is
    // not a root, while -1 is.
    const struct {
        const char *name;
        ObjectKey key;
        bool root;
    } cases[] = {
        {"asset type only", typeOnlyKey(ObjectType_Asset), true},
        {"asset 0", withId(ObjectType_Asset, 0), true},
        {"asset 5", withId(ObjectType_Asset, 5), false},
        {"new asset", withStamp(ObjectType_Asset, 0), false},
        {"filter type only", typeOnlyKey(ObjectType_Filter), true},
        {"filter /", withText(ObjectType_Filter, "/"), true},
        {"filter path", withText(ObjectType_Filter, "/Filters/Open"), false},
        {"user id 0", withId(ObjectType_User, 0), true},
        {"hierarchy type only", typeOnlyKey(ObjectType_Hierarchy), false},
        {"hierarchy -1", withId(ObjectType_Hierarchy, -1), true},
        {"hierarchy 3", withId(ObjectType_Hierarchy, 3), false},
        {"new hierarchy (a non-negative id with a time stamp)", withStamp(ObjectType_Hierarchy, 0), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(meta::isRootObjectKey(c.key), c.root) << c.name;

    // Hierarchies get no root key from the type alone, so callers must handle the absent result.
    EXPECT_EQ(meta::rootObjectKeyForType(ObjectType_Hierarchy), std::nullopt);
    EXPECT_EQ(meta::rootObjectKeyForType(ObjectType_DocumentContainer)->stringvalue(), "/");
    EXPECT_TRUE(meta::rootObjectKeyForType(ObjectType_Asset)->has_int32value());
}

} // namespace
