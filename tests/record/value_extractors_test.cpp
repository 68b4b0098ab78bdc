// The plain JSON of record values that server-extension hooks receive.
#include "record/value_extractors.h"

#include "meta/records/change.h"
#include "meta/values/api_decimal.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/object_value.h"

#include "record_builders.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>

namespace {

using namespace record_testing;
using namespace miravolt_api;

// QJsonObject keeps its keys sorted and the compact form has no spaces, so a test can compare the
// whole text at once, whatever order the fields were put in.
std::string json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

TEST(ValueExtractorsTest, EachKindHasItsPlainForm)
{
    auto place = std::make_shared<GeographyData>();
    place->set_latitude(-41.5);
    place->set_longitude(174.25);
    auto day = std::make_shared<google::protobuf::Timestamp>();
    day->set_seconds(1710028800); // 2024-03-10T00:00:00Z
    const meta::RecordFieldMap values({
        {"Name", text("Pump")},
        {"Count", integer(4)},
        {"Done", std::make_shared<const meta::BooleanValue>(true)},
        {"Asset", meta::ObjectValue::of(std::make_shared<const ObjectKey>(key(ObjectType_Asset, 3)))},
        {"TypeID", keyValue(key(ObjectType_AssetType, 7))},
        {"EmptyKey", std::make_shared<const meta::KeyValue>()},
        {"Zone", std::make_shared<const meta::HierarchyValue>(std::make_shared<const ObjectKey>(key(ObjectType_Hierarchy, 9)))},
        {"Where", std::make_shared<const meta::GeographyDataValue>(place)},
        {"When", std::make_shared<const meta::DateValue>(day)},
        {"Cost", std::make_shared<const meta::DecimalValue>(
                     std::make_shared<const Decimal>(*meta::ApiDecimal::tryParse("12.5")))},
        {"NoCost", std::make_shared<const meta::DecimalValue>()},
        {"Missing", nullptr},
    });
    // The date comes out as local time with milliseconds and no zone, so the expected text is
    // worked out on the machine that runs the test. The qint64 cast comes before the
    // multiplication because 1710028800 * 1000 does not fit in 32 bits.
    const std::string local =
        QDateTime::fromMSecsSinceEpoch(qint64(1710028800) * 1000).toLocalTime().toString(Qt::ISODateWithMs).toStdString();
    // An object value gives an empty string although its key has id 3, while a key value and a
    // hierarchy value give their bare ids, 7 and 9. An empty key and an empty decimal become 0; a
    // null pointer becomes null and keeps its field.
    EXPECT_EQ(json(record::extractValues(values)),
              R"({"Asset":"","Cost":12.5,"Count":4,"Done":true,"EmptyKey":0,"Missing":null,"Name":"Pump","NoCost":0,)"
              R"("TypeID":7,"When":")" + local + R"(","Where":{"latitude":-41.5,"longitude":174.25},"Zone":9})");
}

TEST(ValueExtractorsTest, CurrentValuesTakeThePendingChangesOfFieldsTheRecordHas)
{
    const meta::RecordFieldMap values({{"Name", text("Pump")}, {"Count", integer(4)}, {"Notes", text("old")}});
    meta::ChangeMap changes;
    changes.set("Name", meta::makeUpdate(text("Valve")));
    // A cleared field stays in the result as null rather than dropping out; "Other" is left out
    // because the record has no such field.
    changes.set("Count", meta::makeCleared());
    changes.set("Other", meta::makeUpdate(text("ignored")));
    EXPECT_EQ(json(record::extractCurrentValues(changes, values)), R"({"Count":null,"Name":"Valve","Notes":"old"})");
    // Extracting again without the changes shows that the merge left the record's own map
    // untouched.
    EXPECT_EQ(json(record::extractValues(values)), R"({"Count":4,"Name":"Pump","Notes":"old"})");
}

} // namespace
