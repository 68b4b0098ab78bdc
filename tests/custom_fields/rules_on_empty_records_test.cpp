// Every rule of the registry answers on records that lack its fields (and on no record), unset
// counting as each rule states, and none of them fails or reports to the user.
#include "custom_fields_test_support.h"

#include "meta/log/logging_client.h"

#include "miravolt_software/api_v4/functions.pb.h"
#include "miravolt_software/api_v4/location_sets.pb.h"
#include "miravolt_software/api_v4/organisation_units.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"
#include "miravolt_software/api_v4/user_hierarchy.pb.h"

#include <gtest/gtest.h>

#include <set>

namespace rules_on_empty_records_test {

using namespace custom_fields_testing;
using namespace miravolt_api;

class RulesOnEmptyRecordsTest : public CustomFieldsTest {};

TEST_F(RulesOnEmptyRecordsTest, EveryRuleAnswersAsUnsetWithoutFailing)
{
    struct Expected {
        std::size_t position;
        std::optional<bool> readOnly;
        std::optional<bool> hidden;
        // The hidden rule answers by the record's object type (and none for no record).
        bool hiddenByType = false;
    };
    // Unset counts as each rule states (on API 4.4.3, without a lock, settings or session).
    const std::vector<Expected> expected{
        {0, true, std::nullopt},   // not set to a manual condition
        {1, std::nullopt, true},   // the severity fields: no defect, standard defect or priority
        {2, std::nullopt, true},
        {3, std::nullopt, true},
        {4, std::nullopt, false},  // no type: not a master action
        {5, false, std::nullopt},  // no type, no lock
        {6, std::nullopt, true},   // no split-from asset
        {9, true, std::nullopt, true}, // no knowledge-base edit permission; hidden on standard inspections and defects
        {10, std::nullopt, true},  // hidden on 4.4.3 whatever the record
        {13, false, std::nullopt}, // no lock
        {17, true, std::nullopt},  // no manual residual: the residual value follows the type
        {18, false, std::nullopt},
        {19, false, std::nullopt}, // no type: the measurement is typed in
        {20, false, std::nullopt},
        {23, true, std::nullopt},  // cannot be a valuation item, nor a valuation child
        {25, true, std::nullopt},
        {26, true, std::nullopt},
        {27, true, std::nullopt},
        {28, false, std::nullopt},
        {29, false, std::nullopt},
        {30, false, true},         // hidden on 4.4.3 whatever the record
        {31, true, std::nullopt},  // no edit permission
        {36, std::nullopt, false}, // not a logbook action
        {37, std::nullopt, false},
        {38, std::nullopt, true},
        {40, std::nullopt, true},  // no parent key: a code field hierarchy
        {41, std::nullopt, true},
        {42, std::nullopt, false},
        {47, false, std::nullopt}, // no dimension: the unit is editable
        {49, true, std::nullopt},  // not valued: not depreciated, no depreciation method: no rate
        {50, true, std::nullopt},
        {56, std::nullopt, true},  // no method: not the condition method
        {60, false, std::nullopt}, // not deleted
        {61, false, std::nullopt},
        {62, false, std::nullopt, true}, // not deleted; a contractor resource without a parent hides
        {63, false, std::nullopt}, // no services account, no lock: the e-mail is editable
        {64, true, false},         // the warning of a user without a services account
        {65, std::nullopt, true},  // no services account: its information is hidden
        {66, false, std::nullopt}, // the Miravolt flags are never read-only by rule
        {67, false, std::nullopt},
        {73, std::nullopt, false}, // the financial tools' option lists and filter: never hidden
        {74, std::nullopt, false},
        {81, std::nullopt, false},
    };
    const auto &entries = record::recordInputConfigurations()->entries();
    std::set<std::size_t> withRules;
    for (std::size_t position = 0; position < entries.size(); ++position)
        if (entries[position].readOnly || entries[position].hidden)
            withRules.insert(position);
    std::set<std::size_t> listed;
    for (const Expected &e : expected)
        listed.insert(e.position);
    EXPECT_EQ(withRules, listed) << "every entry with a rule is in the table";

    meta::loggingClient().clear();
    for (const Expected &e : expected) {
        const record::RecordInputConfiguration &configuration = entries[e.position];
        std::vector<meta::Record> records;
        for (const auto &attribute : configuration.attributes)
            records.push_back(meta::Record::empty(objectKey(attribute->objectType(), 1)));
        for (const meta::Record &record : records) {
            for (const meta::Record *given : {&record, static_cast<const meta::Record *>(nullptr)}) {
                if (configuration.readOnly) {
                    ASSERT_NO_THROW(EXPECT_EQ(configuration.readOnly(given), *e.readOnly) << e.position);
                }
                if (configuration.hidden && e.hiddenByType) {
                    ASSERT_NO_THROW(configuration.hidden(given));
                } else if (configuration.hidden) {
                    ASSERT_NO_THROW(EXPECT_EQ(configuration.hidden(given), *e.hidden) << e.position);
                }
            }
        }
    }
    for (const meta::LogEntry &entry : meta::loggingClient().view())
        EXPECT_NE(entry.level(), meta::LogLevel::Error) << entry.toConsoleString();
}

TEST_F(RulesOnEmptyRecordsTest, CaptionRewritesOfEmptyMessagesLeaveTheCaption)
{
    const auto &entries = record::recordInputConfigurations()->entries();
    const std::vector<std::shared_ptr<const google::protobuf::Message>> messages{
        std::make_shared<RequestEntity>(), std::make_shared<UserHierarchyEntity>(), std::make_shared<LocationSetEntity>(),
        std::make_shared<OrganisationUnitEntity>(), std::make_shared<FunctionEntity>()};
    std::size_t rewrites = 0;
    for (const record::RecordInputConfiguration &configuration : entries) {
        if (!configuration.captionRewrite)
            continue;
        ++rewrites;
        for (const auto &attribute : configuration.attributes) {
            meta::FormAttributeInlineOptions options;
            options.objectType = attribute->objectType();
            const meta::Field field(meta::FormAttribute::makeInline(attribute->path(), ValueType_String, std::nullopt,
                                                                    std::move(options)));
            for (const auto &message : messages) {
                std::optional<std::string> caption;
                ASSERT_NO_THROW(caption = configuration.captionRewrite(*message, field)) << configuration.id;
                EXPECT_FALSE(caption) << configuration.id << " on " << message->GetTypeName();
            }
        }
    }
    EXPECT_EQ(rewrites, 5u) << "positions 29, 40, 43, 44 and 45";
}

} // namespace rules_on_empty_records_test
