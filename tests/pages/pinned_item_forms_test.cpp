// The forms of a pinned item: the stored active item, the history item, the recent order,
// availability, and the item a deep link names.
#include "pages/pinned_item_forms.h"
#include "wire/json_text.h"

#include "pages/object_links.h"

#include "api/session/deployment_configuration.h"
#include "meta/keys/object_key.h"
#include "meta/values/date_format.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;

// Checks how a pinned item is written to and read from its stored JSON and its history message,
// and the rules that order, filter and parse such items. item() builds the struct and leaves view
// and lastUsed alone, so a test that cares about the time sets a fake clock or assigns lastUsed
// itself. Writers and readers are tested in pairs, so a change to one needs the same change in the
// other. Stored or linked input that does not fit has to end in an empty optional.
meta::PinnedItem item(ObjectType type, int id, QString title = {}, std::optional<QString> parameters = std::nullopt)
{
    meta::PinnedItem pinned;
    pinned.title = std::move(title);
    pinned.objectKey = meta::objectKeyFor(type, {.id = id});
    pinned.parameters = std::move(parameters);
    return pinned;
}

TEST(PinnedItemFormsTest, ActiveItemJsonKeepsItsMembersInOrder)
{
    // The clock comes first because item() sets no lastUsed. 9:30 UTC on 4 June 2024 is 1717459200
    // seconds at midnight plus 34200, the "1717493400" expected below, written as text and not as
    // a number.
    testing_support::FakeClock clock(QDateTime(QDate(2024, 6, 4), QTime(9, 30), Qt::UTC));
    meta::PinnedItem asset = item(ObjectType_Asset, 3, "Inlet Pump 1");
    const nlohmann::ordered_json json = pages::pinnedItemToJson(asset);
    EXPECT_EQ(json.dump(), R"({"title":"Inlet Pump 1","view":null,"parameters":null,"objectKey":{"1":1,"2":3},)"
                           R"("lastUsed":{"1":"1717493400"}})");
    const std::optional<meta::PinnedItem> back = pages::pinnedItemFromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, "Inlet Pump 1");
    EXPECT_EQ(back->objectKey.int32value(), 3);
    EXPECT_FALSE(back->view);
    EXPECT_EQ(back->lastUsed, clock.now());

    // The first three have a title of the wrong type or are no object at all. The last three have
    // all five members with a wrong type in one: objectKey a number, view a number, lastUsed a
    // string.
    for (const char *text : {R"({"title": 5})", "[]", "null",
                             R"({"title":null,"view":null,"parameters":null,"objectKey":3,"lastUsed":{"1":"5"}})",
                             R"({"title":null,"view":1,"parameters":null,"objectKey":{"1":1},"lastUsed":{"1":"5"}})",
                             R"({"title":null,"view":null,"parameters":null,"objectKey":{"1":1},"lastUsed":"x"})"})
        EXPECT_FALSE(pages::pinnedItemFromJson(wire::parseJsonText(text))) << text;
}

TEST(PinnedItemFormsTest, HistoryItemsAndTheirOrder)
{
    testing_support::FakeClock clock;
    // Parameters are set here but hold an empty string. The null title still goes out as a
    // present, empty description, while empty parameters are left out of the link.
    const miravolt_api::UserHistoryItem plain = pages::historyItemOf(item(ObjectType_Asset, 3, {}, QString()));
    EXPECT_TRUE(plain.link().has_linkdescription());
    EXPECT_EQ(plain.link().linkdescription(), "");
    EXPECT_FALSE(plain.link().has_parameters());
    EXPECT_FALSE(plain.link().has_iconaddress());
    EXPECT_FALSE(plain.has_order());
    const miravolt_api::UserHistoryItem filter =
        pages::historyItemOf(item(ObjectType_Filter, 0, "Pumps", QStringLiteral("Assets")));
    EXPECT_EQ(filter.link().parameters(), "Assets");

    const meta::PinnedItem back = pages::pinnedItemFromHistory(plain);
    EXPECT_FALSE(back.view);
    // The field was absent, yet it comes back as a filled optional holding an empty string, which
    // is not equal to nullopt.
    EXPECT_EQ(back.parameters, QString(""));

    std::vector<meta::PinnedItemPtr> items;
    // Each id equals its seconds, so the order can be read off the keys: 10, 30, 20 go in, and 30
    // must come out first and 10 last.
    for (int seconds : {10, 30, 20}) {
        auto pinned = std::make_shared<meta::PinnedItem>(item(ObjectType_Asset, seconds));
        pinned->lastUsed = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).addMSecs(seconds == 10 ? 999 : 0);
        items.push_back(pinned);
    }
    pages::sortByLastUsed(items);
    EXPECT_EQ(items[0]->objectKey.int32value(), 30);
    EXPECT_EQ(items[2]->objectKey.int32value(), 10);
}

TEST(PinnedItemFormsTest, Availability)
{
    struct Row {
        meta::PinnedItem item;
        pages::ItemAvailability availability;
        bool available;
    };
    const pages::ItemAvailability plain;
    const pages::ItemAvailability requests{.requestMode = true};
    // In request mode the filter passes with "Request" as its parameters, while the asset is
    // refused. The settings row sets all the flags and is still refused, so none of them opens up
    // that type.
    const std::vector<Row> rows{
        {item(ObjectType_Filter, 0, "Open", QStringLiteral("Request")), requests, true},
        {item(ObjectType_Request, 1), requests, true},
        {item(ObjectType_Asset, 1), requests, false},
        {item(ObjectType_Asset, 1), plain, true},
        {item(ObjectType_User, 1), plain, true},
        {item(ObjectType_AttributeSet, 1), plain, true},
        {item(ObjectType_AssetInspection, 1), plain, false},
        {item(ObjectType_AssetInspection, 1), {.assetInspections = true}, true},
        {item(ObjectType_Filter, 1), plain, false},
        {item(ObjectType_Filter, 1), {.filtersPinned = true}, true},
        {item(ObjectType_MapView, 1), plain, false},
        {item(ObjectType_MapView, 1), {.pinnedMapViews = true}, true},
        {item(ObjectType_Settings, 1), {true, true, true, true}, false},
        {item(ObjectType_Document, 1), plain, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(pages::isItemAvailable(row.item, row.availability), row.available)
            << meta::objectKeyString(row.item.objectKey) << " requestMode=" << row.availability.requestMode;
}

TEST(PinnedItemFormsTest, DeepLinksAreOutsideInput)
{
    const api::DeploymentConfiguration previous = api::DeploymentConfiguration::current();
    api::DeploymentConfiguration::install(previous.withDeepLinkHost(QStringLiteral("open.miravolt.test")));
    const std::string host = pages::deepLinkHost();
    ASSERT_EQ(host, "open.miravolt.test");
    const std::optional<meta::PinnedItem> asset =
        pages::tryParseDeepLinkAsPinnedItem("miravolt://" + host + "/?objectType=Asset&objectId=123");
    ASSERT_TRUE(asset);
    // The link carries no title, so the text of the key stands in for it.
    EXPECT_EQ(asset->title, "Asset(123)");
    EXPECT_EQ(asset->objectKey.int32value(), 123);
    // The id 4294967299 is 2^32 + 3 and would become 3 if cut to 32 bits, so it must be refused,
    // not shortened. The text with a zero byte is given its length of 2, as a plain literal would
    // end at that byte.
    const std::vector<std::string> refused{std::string("miravolt://elsewhere.example/?objectType=Asset&objectId=123"),
                                    "ftp://" + host + "/?objectType=Asset&objectId=123", "miravolt://" + host + "/",
                                    "miravolt://" + host + "/a/b?objectType=Asset&objectId=1",
                                    "miravolt://" + host + "/?objectType=Nothing&objectId=1",
                                    "miravolt://" + host + "/?objectType=Asset&objectId=4294967299",
                                    "miravolt://" + host + "/?objectType=Asset", std::string("\0\xff", 2), std::string()};
    for (const std::string &text : refused)
        EXPECT_FALSE(pages::tryParseDeepLinkAsPinnedItem(text)) << text;
    api::DeploymentConfiguration::install(previous);
}

} // namespace
