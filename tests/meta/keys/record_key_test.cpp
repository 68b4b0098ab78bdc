/*
 * Checks the key under which a record's state is kept: a record type, an object key, an optional
 * second and parent key, and a type parameter. The tests follow such a key into its storage text,
 * through JSON and back, and into a hash map. Equality is looser than the JSON, since it passes
 * over the nanoseconds of the two optional keys, and the hash has to agree with that. The last
 * test asks which of the object keys decides whether the item is new.
 */
#include "meta/keys/record_key.h"
#include "wire/json_text.h"

#include "meta/keys/object_key_json_converter.h"

#include <gtest/gtest.h>

#include <unordered_map>

using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;
using miravolt_api::ObjectType_Asset;
using miravolt_api::ObjectType_Defect;
using miravolt_api::ObjectType_Location;
using miravolt_api::ObjectType_None;
using meta::RecordKey;
using meta::RecordType;

namespace {

// Sets the number even for 0, so the key differs from one whose value was never set.
ObjectKey recordWithId(ObjectType type, int id)
{
    ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(id);
    return key;
}

// Takes the nanoseconds apart from the seconds, because equality treats the two differently
// depending on where in the record key the stamp stands.
ObjectKey recordWithStamp(ObjectType type, std::int64_t seconds, int nanos)
{
    ObjectKey key;
    key.set_objecttype(type);
    key.mutable_timestampvalue()->set_seconds(seconds);
    key.mutable_timestampvalue()->set_nanos(nanos);
    return key;
}

// The storage text lists its five parts in a fixed order. A missing second or parent key is
// written as null, a missing type parameter as nothing, which leaves the comma before the closing
// parenthesis.
TEST(RecordKeyTest, StorageKeyAndText)
{
    const RecordKey record(RecordType::Object, recordWithId(ObjectType_Asset, 1234));
    EXPECT_EQ(record.storageKey(), "(RecordType.Object,Asset(1234),null,null,)");
    EXPECT_EQ(record.toString(), "RecordKey((RecordType.Object,Asset(1234),null,null,))");

    const RecordKey command(RecordType::Command, recordWithId(ObjectType_Asset, 17), std::nullopt, std::nullopt, "new_asset");
    EXPECT_EQ(command.storageKey(), "(RecordType.Command,Asset(17),null,null,new_asset)");

    // The text of a selection goes in as it is, so the comma of "[1, 2]" stands inside the third
    // part. A comma in the storage text does not always separate two parts.
    ObjectKey selection;
    selection.set_objecttype(ObjectType_Asset);
    selection.set_stringvalue("[1, 2]");
    const RecordKey full(RecordType::Command, recordWithId(ObjectType_Asset, 0), selection, recordWithId(ObjectType_Location, 3),
        "move_asset");
    EXPECT_EQ(full.storageKey(), "(RecordType.Command,Asset(0),Asset([1, 2]),Location(3),move_asset)");
}

// Sends the keys through real JSON text and not just through the JSON object, so that number types
// and null survive writing and parsing too.
TEST(RecordKeyTest, JsonRoundTrip)
{
    // The first key leaves out what is optional, the second fills every part. Its 123'456'789 ns
    // need all nine digits to come back, which equality notices in the first object key, whereas
    // the storage text shows only six.
    const RecordKey keys[] = {
        RecordKey(RecordType::Object, recordWithId(ObjectType_Asset, 1234)),
        RecordKey(RecordType::Command, recordWithStamp(ObjectType_Defect, 1714556130, 123'456'789),
            recordWithId(ObjectType_Asset, 4), recordWithId(ObjectType_Location, 0), "new_defect"),
    };
    for (const RecordKey &key : keys) {
        const nlohmann::ordered_json json = key.toJson();
        const RecordKey read = RecordKey::fromJson(wire::parseJsonText(json.dump()));
        EXPECT_EQ(read, key) << json.dump();
        // Equality passes over the nanoseconds of the second and parent keys, so the storage text
        // is compared as well.
        EXPECT_EQ(read.storageKey(), key.storageKey());
        EXPECT_EQ(read.hash(), key.hash());
        // The keys read are frozen: the accessors hand out read-only keys.
        static_assert(std::is_same_v<decltype(read.objectKey()), const ObjectKey &>);
        static_assert(std::is_same_v<decltype(read.objectKey2()), const std::optional<ObjectKey> &>);
    }

    // Object keys are written with field numbers as names: "1" for the type, "2" for the number,
    // "4" for the stamp. The dumps are compared as text, so the order of the members counts as
    // well.
    EXPECT_EQ(keys[0].toJson().dump(),
        R"({"type":"Object","objectKey":{"1":1,"2":1234},"objectKey2":null,"parentObjectKey":null,"typeParameter":""})");
    // The seconds are a 64-bit number and are written as text, since many JSON readers hold
    // numbers as doubles and lose digits above 2^53. The nanoseconds fit 32 bits and stay a
    // number.
    EXPECT_EQ(keys[1].toJson()["objectKey"].dump(), R"({"1":4,"4":{"1":"1714556130","2":123456789}})");

    // A missing type parameter reads as the empty text, a missing second key as none.
    const RecordKey bare = RecordKey::fromJson(wire::parseJsonText(R"({"type":"Object","objectKey":{"1":1,"2":1234}})"));
    EXPECT_EQ(bare, keys[0]);
    EXPECT_EQ(bare.typeParameter(), "");
    EXPECT_FALSE(bare.objectKey2());

    // The nullable pair maps null to null in both directions, so an absent key needs no special
    // case at the caller.
    EXPECT_EQ(meta::ObjectKeyJsonConverter::fromNullableJson(nullptr), nullptr);
    EXPECT_EQ(meta::ObjectKeyJsonConverter::toNullableJson(nullptr), nlohmann::ordered_json(nullptr));
    EXPECT_EQ(meta::ObjectKeyJsonConverter::fromJson(wire::parseJsonText(R"({"1":1,"2":7})"))->int32value(), 7);
}

// Bad input must end in std::invalid_argument and not in a half-filled key or in an exception type
// of the JSON library.
TEST(RecordKeyTest, UnreadableJsonFails)
{
    // The record type is matched with its case, so "object" fails. The first object key is
    // required, and null is refused like a missing one, although null is fine for the second key.
    // The row with "Asset(5)" uses the delimiter j because its text contains the two characters
    // that would end a plain raw string.
    for (const char *text : {
             R"({"type":"object","objectKey":{"1":1,"2":5}})",
             R"({"type":"Record","objectKey":{"1":1,"2":5}})",
             R"({"objectKey":{"1":1,"2":5}})",
             R"({"type":"Object"})",
             R"({"type":"Object","objectKey":null})",
             R"j({"type":"Object","objectKey":"Asset(5)"})j",
             R"({"type":"Object","objectKey":{"1":1,"2":"x"}})",
             R"({"type":"Object","objectKey":{"1":1,"2":5},"objectKey2":5})",
             R"({"type":"Object","objectKey":{"1":1,"2":5},"typeParameter":5})",
             R"([1])",
         })
        EXPECT_THROW(RecordKey::fromJson(wire::parseJsonText(text)), std::invalid_argument) << text;
}

// The first object key is compared in full, down to the nanoseconds, but of a stamp in the second
// or parent key only the seconds count.
TEST(RecordKeyTest, Equality)
{
    const ObjectKey asset = recordWithId(ObjectType_Asset, 5);
    // stampA and stampB are one nanosecond apart, stampA and later one second. The same pairs give
    // different answers depending on the part they are placed in.
    const ObjectKey stampA = recordWithStamp(ObjectType_Defect, 100, 1);
    const ObjectKey stampB = recordWithStamp(ObjectType_Defect, 100, 2);
    const ObjectKey later = recordWithStamp(ObjectType_Defect, 101, 1);
    const RecordKey plain(RecordType::Object, asset);
    const RecordKey item(RecordType::Object, asset, recordWithId(ObjectType_Asset, 9));

    // Rows with a key on one side only come in both orders, because a comparison that looks at
    // just the left side would pass one of them and break the symmetry a hash map relies on.
    const struct {
        const char *name;
        RecordKey a;
        RecordKey b;
        bool equal;
    } cases[] = {
        {"same", plain, RecordKey(RecordType::Object, asset), true},
        {"type", plain, RecordKey(RecordType::Command, asset), false},
        {"type parameter", plain, RecordKey(RecordType::Object, asset, std::nullopt, std::nullopt, "x"), false},
        {"objectKey nanos", RecordKey(RecordType::Object, stampA), RecordKey(RecordType::Object, stampB), false},
        {"objectKey2 nanos", RecordKey(RecordType::Object, asset, stampA), RecordKey(RecordType::Object, asset, stampB), true},
        {"objectKey2 seconds", RecordKey(RecordType::Object, asset, stampA), RecordKey(RecordType::Object, asset, later), false},
        {"parent nanos", RecordKey(RecordType::Object, asset, std::nullopt, stampA),
            RecordKey(RecordType::Object, asset, std::nullopt, stampB), true},
        {"objectKey2 on one side", plain, item, false},
        {"objectKey2 on the other side", item, plain, false},
        {"parent on one side", plain, RecordKey(RecordType::Object, asset, std::nullopt, asset), false},
        {"parent on the other side", RecordKey(RecordType::Object, asset, std::nullopt, asset), plain, false},
        {"objectKey id set to 0 or unset", RecordKey(RecordType::Object, recordWithId(ObjectType_Asset, 0)),
            RecordKey(RecordType::Object, ObjectKey()), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // Equal keys must have equal hashes, or a map would miss them. The hash thus has to leave
        // out the nanoseconds that equality ignores. Unequal keys may share a hash, so nothing is
        // asked of them.
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash()) << c.name;
        }
    }

    // The store keeps a record and an item edited inside it apart, whatever the order.
    std::unordered_map<RecordKey, int> states;
    states[plain] = 1;
    states[item] = 2;
    EXPECT_EQ(states.size(), 2u);
    EXPECT_EQ(states.at(plain), 1);
    EXPECT_EQ(states.at(item), 2);
    // A key built anew finds the entry, so the lookup goes by value and not by the object that was
    // stored.
    EXPECT_EQ(states.at(RecordKey(RecordType::Object, asset, recordWithId(ObjectType_Asset, 9))), 2);
}

// When there is a second key, it answers for the whole record: asset 5 exists, but with a new
// defect as second key the record is new. The type None in the first key goes before that and
// makes the record neither new nor existing.
TEST(RecordKeyTest, NewAndExistingItems)
{
    const ObjectKey none = recordWithId(ObjectType_None, 5);
    const ObjectKey fresh = recordWithStamp(ObjectType_Defect, 100, 0);
    const struct {
        const char *name;
        RecordKey key;
        bool isNew;
        bool existing;
    } cases[] = {
        {"existing asset", RecordKey(RecordType::Object, recordWithId(ObjectType_Asset, 5)), false, true},
        {"new defect", RecordKey(RecordType::Object, fresh), true, false},
        {"type None", RecordKey(RecordType::Object, none), false, false},
        {"type None with a second key", RecordKey(RecordType::Object, none, fresh), false, false},
        {"the second key decides", RecordKey(RecordType::Object, recordWithId(ObjectType_Asset, 5), fresh), true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(meta::isNewItem(c.key), c.isNew) << c.name;
        EXPECT_EQ(meta::isExistingItem(c.key), c.existing) << c.name;
    }
}

} // namespace
