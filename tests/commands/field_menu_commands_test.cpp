// Me, Now, Scan, Calculator and the View commands of a record field's menu.
#include "field_menu_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/field_command_dependencies.h"
#include "commands/field_menu_commands.h"

#include "api/http/profile_info.h"
#include "api/session/session_model.h"
#include "meta/values/date_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/key_value.h"
#include "meta/values/string_value.h"
#include "support/fake_clock.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace field_menu_commands_test {

using namespace field_menu_testing;
using miravolt_api::ValueType;

// Runs the field menu commands against a record field and checks two answers: whether
// `commandAvailable` offers the command, and what `run` leaves in the record. Most tests walk a
// table of rows and build a fresh `OpenField` for each, so one row's edits and dirty marks do not
// reach the next. What a command takes from outside the record, such as the session, the clock,
// the scanner, the calculator or the page routing, is replaced by a scoped object. That object has
// to be alive before the command is asked or run.
api::SessionModel signedInAs(const std::string &first, const std::string &last)
{
    const api::SessionModel base = testing_support::connectedSessionModel(QUrl("http://127.0.0.1:9"), "token", {});
    api::ProfileInfo profile;
    profile.firstName = first;
    profile.lastName = last;
    // Only the services session is replaced; the rest of the connected session is carried over
    // through `fields()`. The new services session reuses the base's session info, so both refer
    // to the same session.
    api::SessionModel::Fields fields = base.fields();
    fields.servicesSession = api::MiravoltServicesSession(
        api::MiravoltServicesSession::Fields { .sessionInfo = base.apiSession()->sessionInfo(),
            .accessToken = QStringLiteral("services"),
            .profile = profile });
    return api::SessionModel(std::move(fields));
}

// The object type and the path decide together. `Inspection.Inspector` is accepted for four types,
// `ObjectType_None` among them, but not for an action, and a request accepts `RequestorName` but
// not `AssetDescription`.
TEST(SetMeFieldCommandTest, MeWritesTheSignedInUsersNameOnTheInspectorAndRequestorFields)
{
    // The session has to be in place before the command runs, because the name is read from its
    // profile: "Dana" and "Reyes" are joined by a space into "Dana Reyes".
    testing_support::ScopedSession session(signedInAs("Dana", "Reyes"));
    const commands::FieldCommand me = commands::newSetMeFieldCommand();
    struct Row {
        miravolt_api::ObjectType type;
        std::string path;
        bool applies;
    };
    const std::vector<Row> rows {
        { miravolt_api::ObjectType_Asset, "Inspection.Inspector", true },
        { miravolt_api::ObjectType_Defect, "Inspection.Inspector", true },
        { miravolt_api::ObjectType_AssetInspection, "Inspection.Inspector", true },
        { miravolt_api::ObjectType_None, "Inspection.Inspector", true },
        { miravolt_api::ObjectType_Request, "RequestorName", true },
        { miravolt_api::ObjectType_Action, "Inspection.Inspector", false },
        { miravolt_api::ObjectType_Request, "AssetDescription", false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path + " of " + miravolt_api::ObjectType_Name(row.type));
        // The stored "old" differs from the expected name, so a command that reports success
        // without writing would still fail the row.
        OpenField field({ .path = row.path, .type = row.type, .stored = { { row.path, text("old") } } });
        EXPECT_EQ(me.commandAvailable(field.state), row.applies);
        if (!row.applies)
            continue;
        ASSERT_TRUE(me.run(nullptr, field.state).isSuccess());
        EXPECT_EQ(field.currentText(row.path), "Dana Reyes");
        EXPECT_EQ(field.controller->dirtyMarks.size(), 1U) << "an update of the field";
    }
    // Same path and type as the accepted request row, so the read-only flag alone accounts for the
    // refusal.
    OpenField readOnly({ .path = "RequestorName", .type = miravolt_api::ObjectType_Request, .readOnly = true });
    EXPECT_FALSE(me.commandAvailable(readOnly.state));
}

// The path is the same in each row, so the outcome depends on the data type and the read-only flag
// alone.
TEST(SetNowFieldCommandTest, NowIsOfferedOnWritableDateAndDateTimeFields)
{
    const commands::FieldCommand now = commands::newSetNowTimestampFieldCommand();
    struct Row {
        std::string dataType;
        bool readOnly;
        bool offered;
    };
    for (const Row &row : std::vector<Row> { { "Date", false, true }, { "DateTime", false, true },
             { "Date", true, false }, { "String", false, false }, { "Number", false, false } }) {
        SCOPED_TRACE(row.dataType + (row.readOnly ? " read-only" : ""));
        OpenField field({ .path = "CompletionDate", .dataType = row.dataType, .readOnly = row.readOnly });
        EXPECT_EQ(now.commandAvailable(field.state), row.offered);
    }
}

// The text the form shows for `value`, and for a value of the same kind at noon of `day`.
std::pair<std::string, std::string> shownAndExpected(const meta::ValuePtr &value, QDate day)
{
    // Both texts come from the same value kind and its own formatter, so no date format is written
    // into the test. Noon keeps the expected value well away from midnight, where a zone offset
    // could move it to another day. `coerceOrNull` is dereferenced unchecked, so `value` must be
    // of a kind that accepts a `QDateTime`.
    return { value->formattedValue(), value->coerceOrNull(QDateTime(day, QTime(12, 0)))->formattedValue() };
}

TEST(SetNowFieldCommandTest, NowOnADateFieldShowsTodaysLocalDate)
{
    // Late in the evening in New York is already tomorrow in UTC; early morning in Sydney is
    // still yesterday in UTC.
    struct Row {
        const char *zone;
        QDateTime utc;
        QDate local;
    };
    // TZ belongs to the whole process, so the earlier value is kept here and put back after the
    // loop for the tests that follow.
    const QByteArray previous = qgetenv("TZ");
    // New York is five hours behind UTC on this date, so 03:30 on March 5 is 22:30 on March 4
    // there. Sydney is eleven hours ahead, so 20:00 on March 4 is 07:00 on March 5. A command or
    // formatter that took the UTC day would be wrong in both rows, once a day late and once a day
    // early.
    for (const Row &row :
        { Row { "America/New_York", QDateTime(QDate(2024, 3, 5), QTime(3, 30), Qt::UTC), QDate(2024, 3, 4) },
            Row { "Australia/Sydney", QDateTime(QDate(2024, 3, 4), QTime(20, 0), Qt::UTC), QDate(2024, 3, 5) } }) {
        SCOPED_TRACE(row.zone);
        qputenv("TZ", row.zone);
        // The C library takes up a changed TZ for certain only after `tzset`, so this comes before
        // anything that works with local time.
        tzset();
        // The clock is declared before the scope that installs it, so it is destroyed after that
        // scope has ended.
        testing_support::FakeClock clock(row.utc);
        meta::ScopedClock installed(clock);
        for (const char *type : { "Date", "DateTime" }) {
            SCOPED_TRACE(type);
            const ValueType valueType
                = std::string(type) == "Date" ? ValueType::ValueType_Date : ValueType::ValueType_DateTime;
            OpenField field({ .path = "CompletionDate",
                .dataType = type,
                .stored = { { "CompletionDate", meta::makeValue(valueType) } } });
            ASSERT_TRUE(commands::newSetNowTimestampFieldCommand().run(nullptr, field.state).isSuccess());
            const meta::ValuePtr shown = field.record().currentValue("CompletionDate");
            ASSERT_TRUE(shown);
            // The payload needs a name of its own, because `std::get_if` returns a pointer into
            // it. The check below first asks for the right alternative and then for a message that
            // is not null.
            const meta::LooseValue payload = shown->loosePayload();
            const auto *stamp = std::get_if<meta::WireMessage>(&payload);
            ASSERT_TRUE(stamp && *stamp) << shown->toString();
            // Date and DateTime both store the exact instant, not midnight of the day. The local
            // date appears only when the value is formatted.
            EXPECT_EQ(dynamic_cast<const google::protobuf::Timestamp &>(**stamp).seconds(), row.utc.toSecsSinceEpoch())
                << "the current time";
            // The expected text is built at noon while the local times are 22:30 and 07:00, so a
            // text that includes the time of day could not match. That is why only the Date kind
            // is compared.
            if (valueType == ValueType::ValueType_Date) {
                const auto [text, expected] = shownAndExpected(shown, row.local);
                EXPECT_EQ(text, expected);
            }
        }
    }
    // `qgetenv` gives an empty array for an unset variable, so an empty result is restored by
    // unsetting TZ.
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

// Stands in for the scanner and the calculator for as long as it lives. `installed` is declared
// last so that the results and the counter exist before the callbacks that use them. The callbacks
// hold `this`, so an instance must stay where it was made.
struct ScriptedDevices {
    std::optional<std::string> scanned;
    std::optional<double> calculated;
    int scans = 0;
    commands::ScopedFieldCommandDependencies installed { [this] {
        commands::FieldCommandDependencies d;
        // The result is read when the command calls, not when the callback is installed, so a test
        // can set `scanned` after constructing the struct.
        d.scanBarcode = [this](QObject *) -> QCoro::Task<std::optional<std::string>> {
            ++scans;
            co_return scanned;
        };
        d.calculator = [this](QObject *) -> QCoro::Task<std::optional<double>> { co_return calculated; };
        return d;
    }() };
};

// A scan that yields no text still counts as success and leaves the barcode alone: "QR-778"
// replaces "A1", while an empty optional keeps "A1".
TEST(ScanBarcodeCommandTest, TheScannedTextGoesIntoTheAssetsBarcode)
{
    const commands::FieldCommand scan = commands::newScanBarcodeCommand();
    OpenField other(
        { .path = "BarCode", .type = miravolt_api::ObjectType_Defect, .stored = { { "BarCode", text("A1") } } });
    EXPECT_FALSE(scan.commandAvailable(other.state)) << "assets only";
    for (const std::optional<std::string> &scanned :
        { std::optional<std::string>("QR-778"), std::optional<std::string>() }) {
        SCOPED_TRACE(scanned.value_or("no text"));
        ScriptedDevices devices;
        devices.scanned = scanned;
        OpenField field({ .path = "BarCode", .stored = { { "BarCode", text("A1") } } });
        ASSERT_TRUE(scan.commandAvailable(field.state));
        ASSERT_TRUE(scan.run(nullptr, field.state).isSuccess());
        EXPECT_EQ(devices.scans, 1);
        EXPECT_EQ(field.currentText("BarCode"), scanned.value_or("A1"));
    }
}

// Number and Decimal fields are offered the calculator and an Int32 field is not, except for
// `MaxUserRecentItemCount`, which is picked out by its path.
TEST(CalculatorCommandTest, WhereTheCalculatorIsOfferedAndWhatItsResultStores)
{
    const commands::FieldCommand calculator = commands::newViewCalculator();
    struct Row {
        std::string name;
        FieldSpec spec;
        bool offered;
        std::optional<double> result;
        std::string shown;
    };
    const auto numberField = [](const std::string &dataType, ValueType type, const meta::LooseValue &payload) {
        return FieldSpec {
            .path = "Quantity", .dataType = dataType, .stored = { { "Quantity", valueOf(type, payload) } }
        };
    };
    // Differs from the first row only in the flag, so the refusal comes from read-only and not
    // from the data type.
    FieldSpec readOnly = numberField("Number", ValueType::ValueType_Number, 2.5);
    readOnly.readOnly = true;
    // With 7.9 entered, the Number field shows "7.9" but the Int32 field shows "7". A closed
    // calculator, `std::nullopt`, keeps the stored 2.5.
    const std::vector<Row> rows {
        { "a number", numberField("Number", ValueType::ValueType_Number, 2.5), true, 7.9, "7.9" },
        { "a number, the calculator closed", numberField("Number", ValueType::ValueType_Number, 2.5), true,
            std::nullopt, "2.5" },
        { "a decimal", numberField("Decimal", ValueType::ValueType_Decimal, 2.5), true, 7.25, "" },
        { "a read-only number", readOnly, false, std::nullopt, "" },
        { "a text", { .path = "Quantity", .stored = { { "Quantity", text("2") } } }, false, std::nullopt, "" },
        { "an integer", numberField("Int32", ValueType::ValueType_Int32, std::int64_t(2)), false, std::nullopt, "" },
        { "the recent item count",
            { .path = "MaxUserRecentItemCount",
                .dataType = "Int32",
                .stored = { { "MaxUserRecentItemCount", valueOf(ValueType::ValueType_Int32, std::int64_t(3)) } } },
            true, 7.9, "7" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDevices devices;
        devices.calculated = row.result;
        OpenField field(row.spec);
        EXPECT_EQ(calculator.commandAvailable(field.state), row.offered);
        if (!row.offered)
            continue;
        ASSERT_TRUE(calculator.run(nullptr, field.state).isSuccess());
        // An empty `shown` means the text is not compared, so the decimal row is judged by its
        // dirty marks alone.
        if (!row.shown.empty()) {
            EXPECT_EQ(field.currentText(row.spec.path), row.shown);
        }
        EXPECT_EQ(field.controller->dirtyMarks.empty(), !row.result) << "a closed calculator changes nothing";
    }
}

// 7.9 must become 7; rounding would give 8. The path stays `MaxUserRecentItemCount` because that
// is the integer field the calculator is offered on.
TEST(CalculatorCommandTest, AResultIsTruncatedForEveryIntegerKindOfValue)
{
    for (const auto &[dataType, type] : std::vector<std::pair<std::string, ValueType>> {
             { "Int32", ValueType::ValueType_Int32 }, { "Code", ValueType::ValueType_Code },
             { "CodeList", ValueType::ValueType_CodeList }, { "Enumeration", ValueType::ValueType_Enumeration } }) {
        SCOPED_TRACE(dataType);
        ScriptedDevices devices;
        devices.calculated = 7.9;
        OpenField field({ .path = "MaxUserRecentItemCount",
            .dataType = dataType,
            .stored = { { "MaxUserRecentItemCount", valueOf(type, std::int64_t(3)) } } });
        ASSERT_TRUE(commands::newViewCalculator().run(nullptr, field.state).isSuccess());
        const meta::LooseValue payload = field.record().currentValue("MaxUserRecentItemCount")->loosePayload();
        // Asking for the `std::int64_t` alternative also checks the kind of the payload: a double
        // of 7.0 would show much the same text but fail here.
        const auto *number = std::get_if<std::int64_t>(&payload);
        ASSERT_TRUE(number) << field.record().currentValue("MaxUserRecentItemCount")->toString();
        EXPECT_EQ(*number, 7);
    }
}

// Collects the requested pages instead of opening them. `desktop` is read at each call, so a test
// may change it after construction, and `installed` comes last because its callbacks use the
// members above it.
struct RecordedRoutes {
    std::vector<commands::ObjectRouteRequest> shown;
    bool desktop = true;
    commands::ScopedCommandDependencies installed { [this] {
        commands::CommandDependencies d;
        d.showObject = [this](QObject *, commands::ObjectRouteRequest request) -> QCoro::Task<void> {
            shown.push_back(std::move(request));
            co_return;
        };
        d.isDesktop = [this] { return desktop; };
        return d;
    }() };
};

// Wraps a copy of the key in a plain key value, in contrast to `hierarchyOf`, so that the rows can
// tell the two kinds apart.
meta::ValuePtr keyValueOf(const miravolt_api::ObjectKey &key)
{
    return std::make_shared<const meta::KeyValue>(std::make_shared<const miravolt_api::ObjectKey>(key));
}

// An empty `title` means the command must not be offered; otherwise it is the title of the one
// page that `run` requests.
TEST(ViewFieldCommandTest, ViewOpensThePageOfTheKeyTheFieldNames)
{
    struct Row {
        std::string name;
        commands::FieldCommand command;
        miravolt_api::ObjectType type;
        std::string path;
        meta::ValuePtr value;
        bool desktop;
        std::optional<std::string> title;
    };
    using miravolt_api::ObjectType_Action;
    using miravolt_api::ObjectType_Asset;
    const auto asset = [](int id) { return keyOf(ObjectType_Asset, id); };
    // The title follows the command and the id, not the key's type: an asset type with id 4 gives
    // "Asset 4" and a standard action with id 21 gives "Action 21". Id 0 counts as no key. The
    // last row holds a usable action key, but an asset's `ParentID` is not a field this command
    // serves.
    const std::vector<Row> rows {
        { "an asset's parent", commands::newViewAssetCommand(), ObjectType_Asset, "ParentID", hierarchyOf(asset(5)),
            true, "Asset 5" },
        { "an asset's parent with id 0", commands::newViewAssetCommand(), ObjectType_Asset, "ParentID",
            hierarchyOf(asset(0)), true, std::nullopt },
        { "an action's asset", commands::newViewAssetCommand(), ObjectType_Action, "AssetID", hierarchyOf(asset(9)),
            true, "Asset 9" },
        { "an asset's type on desktop", commands::newViewAssetCommand(), ObjectType_Asset, "TypeID",
            hierarchyOf(keyOf(miravolt_api::ObjectType_AssetType, 4)), true, "Asset 4" },
        { "an asset's type elsewhere", commands::newViewAssetCommand(), ObjectType_Asset, "TypeID",
            hierarchyOf(keyOf(miravolt_api::ObjectType_AssetType, 4)), false, std::nullopt },
        { "an asset key that is no hierarchy value", commands::newViewAssetCommand(), ObjectType_Asset, "ParentID",
            keyValueOf(asset(5)), true, std::nullopt },
        { "a master action", commands::newViewMasterActionCommand(), ObjectType_Action, "ParentID",
            keyValueOf(keyOf(ObjectType_Action, 12)), true, "Action 12" },
        { "a standard action", commands::newViewMasterActionCommand(), ObjectType_Action, "StdActionID",
            keyValueOf(keyOf(miravolt_api::ObjectType_StandardAction, 21)), true, "Action 21" },
        { "a previous action", commands::newViewPreviousActionCommand(), ObjectType_Action, "PreviousAction",
            keyValueOf(keyOf(ObjectType_Action, 1)), true, "Action 1" },
        { "an unset previous action", commands::newViewPreviousActionCommand(), ObjectType_Action, "PreviousAction",
            std::make_shared<const meta::KeyValue>(), true, std::nullopt },
        { "a request's inspection", commands::newViewAssetInspectionCommand(), miravolt_api::ObjectType_Request,
            "AssetInspectionID", keyValueOf(keyOf(miravolt_api::ObjectType_AssetInspection, 3)), true, "Inspection 3" },
        { "a field of no listed attribute", commands::newViewMasterActionCommand(), ObjectType_Asset, "ParentID",
            keyValueOf(keyOf(ObjectType_Action, 12)), true, std::nullopt },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RecordedRoutes routes;
        // Set before availability is asked, because the asset type row is offered on desktop only.
        routes.desktop = row.desktop;
        OpenField field({ .path = row.path, .type = row.type, .stored = { { row.path, row.value } } });
        EXPECT_EQ(row.command.commandAvailable(field.state), row.title.has_value());
        if (!row.title)
            continue;
        ASSERT_TRUE(row.command.run(nullptr, field.state).isSuccess());
        ASSERT_EQ(routes.shown.size(), 1U);
        EXPECT_EQ(routes.shown[0].title, *row.title);
        const meta::RecordKey &key = routes.shown[0].key;
        EXPECT_EQ(key.type(), meta::RecordType::Object);
        EXPECT_EQ(key.typeParameter(), "");
        // The request must carry the stored key as it is, so a standard action keeps its own type
        // although the title says "Action". Protobuf messages have no equality operator, hence the
        // comparison of their serialized bytes.
        const meta::LooseValue payload = row.value->loosePayload();
        EXPECT_EQ(key.objectKey().SerializeAsString(), std::get<meta::WireMessage>(payload)->SerializeAsString())
            << "the key unconverted";
    }
}

} // namespace field_menu_commands_test
