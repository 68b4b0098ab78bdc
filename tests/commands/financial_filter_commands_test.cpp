// The filter commands of the financial tools' forms against the fixture server: where they are
// offered, the builder a new or edited filter opens, the copy and the deletion of the chosen
// filter.
#include "command_test_support.h"
#include "creation_test_support.h"

#include "commands/financial_filter_commands.h"

#include "api/helpers/info_notification.h"
#include "api/signin/session_store.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/view_editor_controller.h"
#include "query/view_manager_dependencies.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace financial_filter_commands_test {

using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;

// Only the id goes into the key, so two keys of one type differ by that number alone.
ObjectKey filterKeyOf(ObjectType type, std::int32_t id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// The caller stands on tool record 1 of the given type. With nullopt the record has no
// FilterObjectKey field at all, which is a different case from a field holding a value of the
// wrong kind, such as textField("4").
record::CallerParameters toolWithFilter(ObjectType type, std::optional<meta::ValuePtr> filter)
{
    meta::RecordFieldMap fields;
    if (filter)
        fields = meta::RecordFieldMap{{"FilterObjectKey", *filter}};
    return creation_testing::callerWith(meta::RecordKey(meta::RecordType::Object, filterKeyOf(type, 1)), std::move(fields));
}

// Swaps three process-wide hooks (the builder page, the unknown-error poster and the info poster)
// for recorders that all append to one events list. A test can therefore check both what was shown
// and in which order, and an empty list means that none of the three was reached.
class FinancialFilterCommandsTest : public ::testing::Test {
protected:
    FinancialFilterCommandsTest()
    {
        query::ViewManagerDependencies views;
        // Flattens a route to one line so that tests compare strings. An unset optional prints as
        // a marker: -1 for the id and the type, "-" for the owner and the title. A new filter's id
        // 0 thus reads differently from no id. An unset key prints like a default ObjectKey, so
        // those two can't be told apart here.
        views.showFilterBuilderPage = [this](const query::FilterBuilderRoute &route) {
            events.push_back("builder " + route.context + " id " + std::to_string(route.filterId.value_or(-1)) + " owner " +
                             route.owner.value_or("-") + " title " + route.title.value_or("-") + " type " +
                             std::to_string(int(route.filterType.value_or(miravolt_api::FilterType(-1)))) + " key " +
                             meta::objectKeyString(route.objectKey.value_or(ObjectKey())));
        };
        // Has to be read before install. Afterwards current() would return the recorder, and the
        // destructor would put back a lambda that points at a destroyed fixture.
        m_previousViews = query::ViewManagerDependencies::current();
        query::ViewManagerDependencies::install(std::move(views));
        // The setter hands back the poster it replaces, which is kept for the destructor. The
        // alwaysShow flag becomes the suffix " always", so tests can tell the two kinds of notice
        // apart.
        m_previousPoster = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &notification) {
            events.push_back(std::string("unknown error") + (notification.alwaysShow ? " always" : ""));
        });
        m_previousInfo = api::setInfoNotificationPoster([this](const api::InfoNotification &notification) {
            events.push_back((notification.isError ? "error: " : "info: ") + notification.message.toStdString());
        });
    }
    // The recorders capture this, so they must leave the global hooks before the fixture goes.
    // Otherwise a notification in a later test would write into a dead events vector.
    ~FinancialFilterCommandsTest() override
    {
        query::ViewManagerDependencies::install(m_previousViews);
        meta::setNotificationPoster(std::move(m_previousPoster));
        api::setInfoNotificationPoster(std::move(m_previousInfo));
    }

    // The same object is passed as the caller's context and as the place the command runs at, so
    // anything provided on it is found by either way. Tests that need a surrounding builder pass
    // their own object; the rest share page, which has nothing provided on it.
    void run(const commands::RecordCommandPtr &command, record::CallerParameters caller, QObject *context = nullptr)
    {
        QObject *place = context ? context : &page;
        caller.context = place;
        testing_support::runTask(command->run(place, std::move(caller), nullptr));
    }

    QJsonArray journal(const char *method) { return testing_support::FixtureServer::shared().journal(method); }

    // Declared first, so the session is up before the other members are built and is the last of
    // them to go. 4.4.2 is a version at which all four commands are offered; the first test opens
    // older sessions to find the limits.
    testing_support::FixtureSession session{testing_support::FixtureServer::shared(), {.apiVersion = "4.4.2"}};
    command_testing::FakeCommandStore store;
    command_testing::RecordedErrors recordErrors;
    QObject page;
    std::vector<std::string> events;

private:
    query::ViewManagerDependencies m_previousViews;
    meta::NotificationPoster m_previousPoster;
    api::InfoNotificationPoster m_previousInfo;
};

// The batch tools that have filter commands. Roll-back is left out on purpose, and the first test
// checks that the commands refuse it.
const ObjectType financialFilterTypes[] = {miravolt_api::ObjectType_ExpiryDateCalculator,
                                  miravolt_api::ObjectType_ReplacementCostModification,
                                  miravolt_api::ObjectType_BatchValuation, miravolt_api::ObjectType_BatchIndexation,
                                  miravolt_api::ObjectType_BatchDepreciation, miravolt_api::ObjectType_PostTransactions};

TEST_F(FinancialFilterCommandsTest, TheFourCommandsServeTheFilterToolsFromTheirVersions)
{
    const auto filter = creation_testing::keyField(filterKeyOf(miravolt_api::ObjectType_BatchValuation, 4));
    const commands::RecordCommandPtr commandsUnderTest[] = {
        commands::newFilterForFinancialTools(), commands::copyFilterForFinancialUtilitiesCommand(),
        commands::editFilterForFinancialUtilitiesCommand(), commands::deleteFilterForFinancialUtilitiesCommand()};
    // All four commands go through the same checks, and the expected value is worked out from the
    // id where new_filter differs from the other three.
    for (const commands::RecordCommandPtr &command : commandsUnderTest) {
        for (const ObjectType type : financialFilterTypes) {
            EXPECT_TRUE(command->availableOption(toolWithFilter(type, filter))) << command->id() << " " << type;
            EXPECT_TRUE(command->enabledOption(toolWithFilter(type, filter))) << command->id();
        }
        EXPECT_FALSE(command->commandAvailable(toolWithFilter(miravolt_api::ObjectType_BatchRollBack, filter))) << command->id();
        // A Filter record is what the builder itself stands on. Only new_filter is offered there;
        // copy, edit and delete belong to a tool's record.
        EXPECT_EQ(command->commandAvailable(toolWithFilter(miravolt_api::ObjectType_Filter, filter)), command->id() == "new_filter");
        // Copy, edit and delete act on the filter named in the field, so they need a real key in
        // it. New needs none: a text "4" or a missing field leaves it enabled and disables the
        // others.
        const bool needsKey = command->id() != "new_filter";
        EXPECT_EQ(command->enabledOption(toolWithFilter(miravolt_api::ObjectType_BatchValuation,
                                                        creation_testing::textField("4"))),
                  !needsKey)
            << command->id();
        EXPECT_EQ(command->enabledOption(toolWithFilter(miravolt_api::ObjectType_BatchValuation, std::nullopt)), !needsKey);
    }
    const auto caller = toolWithFilter(miravolt_api::ObjectType_BatchValuation, filter);
    {
        // A second session in its own block takes the place of the fixture's 4.4.2 one while the
        // block lasts. At 4.4.1 delete is still offered while the other three are not, so the
        // commands don't share one minimum version.
        testing_support::FixtureSession older(testing_support::FixtureServer::shared(), {.apiVersion = "4.4.1"});
        EXPECT_FALSE(commands::newFilterForFinancialTools()->availableOption(caller));
        EXPECT_FALSE(commands::copyFilterForFinancialUtilitiesCommand()->availableOption(caller));
        EXPECT_FALSE(commands::editFilterForFinancialUtilitiesCommand()->availableOption(caller));
        EXPECT_TRUE(commands::deleteFilterForFinancialUtilitiesCommand()->availableOption(caller));
    }
    {
        // The lower limit of delete: offered at 4.4.1, no longer at 4.3.9.
        testing_support::FixtureSession older(testing_support::FixtureServer::shared(), {.apiVersion = "4.3.9"});
        EXPECT_FALSE(commands::deleteFilterForFinancialUtilitiesCommand()->availableOption(caller));
    }
    {
        testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
        api::SessionModel::Fields fields =
            testing_support::connectedSessionModel(server.baseUrl(), server.apiToken(), {.apiVersion = "4.4.3"}).fields();
        // With features in development switched on, delete is withdrawn although 4.4.3 is new
        // enough by version. The flag is set on the fields of a connected model, so nothing else
        // about the session differs.
        fields.enableFeaturesInDevelopment = true;
        testing_support::ScopedSession developing{api::SessionModel(std::move(fields))};
        EXPECT_FALSE(commands::deleteFilterForFinancialUtilitiesCommand()->availableOption(caller));
    }

    // The caller's filter, not its record type, turns "New Filter" into "New Query" and allows
    // multiple selection. The record is the same BatchValuation tool in both halves.
    record::CallerParameters inQuery = caller;
    miravolt_api::Filter queryFilter;
    queryFilter.set_filtertype(miravolt_api::QueryBuilderFilter);
    inQuery.filter = queryFilter;
    EXPECT_EQ(commands::newFilterForFinancialTools()->getCaption(inQuery), "New Query");
    EXPECT_TRUE(commands::newFilterForFinancialTools()->commandSupportsMultipleSelection(inQuery));
    EXPECT_EQ(commands::newFilterForFinancialTools()->getCaption(caller), "New Filter");
    EXPECT_FALSE(commands::newFilterForFinancialTools()->commandSupportsMultipleSelection(caller));
}

TEST_F(FinancialFilterCommandsTest, NewOpensTheBuilderForTheToolsContextOrTheBuildersFilterElseSaysInvalidContext)
{
    // The owner in the route is the signed-in user, so the expected text takes the name from the
    // session rather than from a literal.
    const std::string owner = api::sessionStore().model().apiSession()->summary()->applicationusername();
    run(commands::newFilterForFinancialTools(), toolWithFilter(miravolt_api::ObjectType_BatchDepreciation, std::nullopt));
    ASSERT_EQ(events.size(), 1u);
    // The context is the tool's name followed by its record id, here BatchDepreciation and 1. The
    // id prints as 0 and not -1, so the route carries an explicit 0 for a new filter.
    EXPECT_EQ(events[0], "builder BatchDepreciation1 id 0 owner " + owner + " title New Filter type " +
                             std::to_string(int(miravolt_api::FilterType_UserView)) + " key " +
                             meta::objectKeyString(ObjectKey()));

    events.clear();
    // On a Filter record the context has to come from a builder around the command. Nothing is
    // provided on page, so the command reports an error instead of opening a builder.
    run(commands::newFilterForFinancialTools(), toolWithFilter(miravolt_api::ObjectType_Filter, std::nullopt));
    EXPECT_EQ(events, (std::vector<std::string>{"error: Invalid context"}));

    events.clear();
    // Only the address of this controller is provided, so it has to outlive inBuilder. Declaring
    // it first ensures that, since locals are destroyed in reverse order.
    query::ViewEditorController builder("PostTrans", 0, miravolt_api::QueryBuilderFilter);
    builder.filter.set_filtertype(miravolt_api::QueryBuilderFilter);
    builder.filter.set_context("PostTrans");
    QObject inBuilder;
    meta::provide<query::ViewEditorController>(&inBuilder, &builder);
    run(commands::newFilterForFinancialTools(), toolWithFilter(miravolt_api::ObjectType_Filter, std::nullopt), &inBuilder);
    ASSERT_EQ(events.size(), 1u);
    // Searches for the title and type alone, because only these depend on the builder filter's
    // type; the route line is streamed to show the rest on failure.
    EXPECT_NE(events[0].find(" title New Query type " + std::to_string(int(miravolt_api::QueryBuilderFilter))), std::string::npos)
        << events[0];
    // The same builder object is still provided, so the next run sees the changed type without
    // being provided again.
    builder.filter.set_filtertype(miravolt_api::FilterType_UserView);
    events.clear();
    run(commands::newFilterForFinancialTools(), toolWithFilter(miravolt_api::ObjectType_Filter, std::nullopt), &inBuilder);
    ASSERT_EQ(events.size(), 1u);
    // rfind with position 0 succeeds only at the start of the string, so this is a prefix test:
    // the context is the one set on the builder's filter, with no record id added.
    EXPECT_EQ(events[0].rfind("builder PostTrans id 0", 0), 0u) << "the builder's filter context: " << events[0];
}

TEST_F(FinancialFilterCommandsTest, CopyEditAndDeleteActOnTheChosenFilter)
{
    // The server is shared between tests, so its journal has to start empty for the call counts
    // below to hold.
    testing_support::FixtureServer::shared().reset();
    const auto chosen = [](std::int32_t id) {
        return toolWithFilter(miravolt_api::ObjectType_BatchValuation,
                              creation_testing::keyField(filterKeyOf(miravolt_api::ObjectType_BatchValuation, id)));
    };
    run(commands::editFilterForFinancialUtilitiesCommand(), chosen(12));
    ASSERT_EQ(events.size(), 1u);
    // The chosen key is of type BatchValuation, but the route carries a key of type Filter with
    // the same id 12. Owner, title and type stay unset and print as their markers.
    EXPECT_EQ(events[0], "builder BatchValuation1 id 12 owner - title - type -1 key " +
                             meta::objectKeyString(filterKeyOf(miravolt_api::ObjectType_Filter, 12)));
    events.clear();
    // A key with id 0 is a key by kind but names no filter. Edit opens no builder, and copy
    // neither calls the server nor reports anything.
    run(commands::editFilterForFinancialUtilitiesCommand(), chosen(0));
    run(commands::copyFilterForFinancialUtilitiesCommand(), chosen(0));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(journal("ViewService/CopyFilterCommand").size(), 0);

    run(commands::copyFilterForFinancialUtilitiesCommand(), chosen(12));
    const QJsonArray copies = journal("ViewService/CopyFilterCommand");
    ASSERT_EQ(copies.size(), 1);
    const QJsonObject copy = copies[0].toObject()["request"].toObject();
    EXPECT_EQ(copy["ObjectKey"].toObject()["int32Value"].toInt(), 12);
    // Checked apart from the value, because reading a missing JSON field gives an empty string and
    // would hide that the name wasn't sent.
    EXPECT_TRUE(copy.contains("Username"));
    EXPECT_EQ(copy["Username"].toString().toStdString(),
              api::sessionStore().model().apiSession()->summary()->applicationusername());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "info: Copy created successfully");

    events.clear();
    store.events.clear();
    run(commands::deleteFilterForFinancialUtilitiesCommand(), chosen(12));
    ASSERT_EQ(journal("ViewService/DeleteFilter").size(), 1);
    EXPECT_EQ(journal("ViewService/DeleteFilter")[0].toObject()["request"].toObject()["FilterID"].toInt(), 12);
    // Looks at the last two entries only, as the store may have recorded others before them. The
    // order matters: clear comes first, then forget.
    ASSERT_GE(store.events.size(), 2u);
    EXPECT_EQ(store.events[store.events.size() - 2].rfind("clear", 0), 0u);
    EXPECT_EQ(store.events.back().rfind("forget", 0), 0u);
    EXPECT_TRUE(events.empty());

    // The server refuses id 999. The notice is the plain one, without " always", and it is the
    // only event, as the successful delete before it added none.
    run(commands::deleteFilterForFinancialUtilitiesCommand(), chosen(999));
    EXPECT_EQ(events, (std::vector<std::string>{"unknown error"}));
}

} // namespace financial_filter_commands_test
