// The overall condition of an asset from its condition attributes: the weighted average and
// the condition distribution, the nearest condition, the warnings, the score's number text,
// and which code lists and settings a load reads.
#include "asset_form_test_support.h"

#include "custom_fields/overall_condition_calculation.h"

#include "meta/settings/system_setting.h"
#include "meta/values/integer_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace custom_fields_testing;
using miravolt_api::ConditionType;
using miravolt_api::ConditionType_ConditionDistribution;
using miravolt_api::ConditionType_WeightedAverage;
using miravolt_api::GetCodeListsQuery;

using Items = std::vector<std::tuple<std::int32_t, std::string, std::optional<double>>>;

// A condition attribute of the case: the code it holds (0 for none), its list's items and
// its weight.
struct Attr {
    // With 0 the attribute gets no value in the record, and its list is not put into the service
    // either.
    std::int64_t code;
    // The weight belongs to the attribute; the points of its code are passed separately, at the
    // same index. An unset weight is kept apart from 0, as a distribution treats it as an error.
    std::optional<double> weight;
};

class OverallConditionCalculationTest : public AssetFormTest {
protected:
    // A calculation over condition attributes Attribute1… holding `attributes`, each on its own
    // list (10, 11, …) whose one item, the attribute's code, carries `points` (none for no
    // weight); the service holds those lists, `condition` as the list "Condition" and, for a
    // condition distribution, the list "PercentCondition".
    custom_fields::OverallConditionCalculation calculation(ConditionType type, const std::vector<Attr> &attributes,
                                                           const std::vector<std::optional<double>> &points,
                                                           std::optional<miravolt_api::CodeList> condition = conditionList())
    {
        std::vector<miravolt_api::AttributeSetField> fields;
        std::vector<meta::RecordFieldMap::Entry> values;
        // `attributes` and `points` run in parallel. Index 0 gives "Attribute1" on list 10, index
        // 1 "Attribute2" on list 11. For {21, 1} and {22, 3} with the points 2 and 4, list 10
        // holds code 21 with 2 points and list 11 holds code 22 with 4.
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            const std::string name = "Attribute" + std::to_string(i + 1);
            const std::int32_t list = 10 + std::int32_t(i);
            fields.push_back(conditionField(name, list, attributes[i].weight));
            if (attributes[i].code != 0) {
                values.emplace_back(name, integer(attributes[i].code));
                codes.model().putList(codeList(list, "List " + std::to_string(list),
                                               {{std::int32_t(attributes[i].code), "Code", points[i]}}));
            }
        }
        // Passing no list leaves "Condition" out, whereas leaving the argument out puts the
        // standard one.
        if (condition)
            codes.model().putList(*condition);
        if (type == ConditionType_ConditionDistribution)
            codes.model().putList(codeList(6, "PercentCondition", {}));
        record::AttributeSetModel set(assetAttributeColumns(), attributeSet(2, type, fields));
        // The calculation reads the fixture's own `codes`, so lists put for one calculation are
        // still held for the next one in the same test.
        return custom_fields::OverallConditionCalculation(set, recordWith(objectKey(miravolt_api::ObjectType_Asset, 4), meta::RecordFieldMap(values)),
                                                          codes);
    }

    // For a calculation whose lists and settings were put in place beforehand. The mark comes
    // first so that calls made during the setup do not count, and the load is not forced, since a
    // forced one would read everything again.
    void loadWithoutCalls(custom_fields::OverallConditionCalculation &calculation)
    {
        markCalls();
        testing_support::runTask(calculation.load(false));
        EXPECT_TRUE(callsSinceOpen().empty()) << "the lists and MaxCode were known";
    }

    // The server's answer of the system settings: "MaxCode" 5.
    static miravolt_api::GetSystemSettingsResult maxCodeFive()
    {
        miravolt_api::GetSystemSettingsResult settings;
        auto *maxCode = settings.add_settings();
        maxCode->set_key("MaxCode");
        // The setting travels as text; the calculation hands it out as the number 5.0.
        maxCode->set_value("5");
        return settings;
    }

    // Turns the calls since the last mark into short names in the order sent: the list's id if the
    // query has one, otherwise the list's name, and for any other call the last part of its path,
    // such as "GetSystemSettings".
    std::vector<std::string> listRequests()
    {
        std::vector<std::string> out;
        const auto sent = callsSinceOpen();
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (!sent[i].path.endsWith("GetCodeLists")) {
                out.push_back(sent[i].path.split('/').last().toStdString());
                continue;
            }
            // The index is that of the call in `sent`, so skipped calls must still be counted;
            // that is why the loop runs over indexes.
            const GetCodeListsQuery query = requestSinceOpen<GetCodeListsQuery>(i);
            out.push_back(query.codelistid_size() ? std::to_string(query.codelistid(0)) : query.codelistname(0));
        }
        return out;
    }
};

TEST_F(OverallConditionCalculationTest, ScoresWarningsAndTheNearestCondition)
{
    // Makes MaxCode known before any case runs; loadWithoutCalls depends on it.
    systemSettings({{"MaxCode", "5"}});
    struct Case {
        const char *name;
        ConditionType type;
        std::vector<Attr> attributes;
        std::vector<std::optional<double>> points;
        // No value means that there is no score at all. NaN and infinity are scores and are shown
        // as text.
        std::optional<double> score;
        std::optional<std::string> warning;
        // The expected codeFieldName(): the name of the nearest condition, or the score as a
        // number when no condition fits.
        std::optional<std::string> shown;
    };
    // More sums behind the averages: with all weights 0 it is 0 / 0, not a number. With the first
    // weight unset it is (2·0 + 4·1) / 1 = 4. The weights 1 and -1 cancel out, so (3·1 - 1·1) / 0
    // is infinite. A score of 0.5 or 7 lies outside the conditions' weights and is not pulled to
    // the nearest end.
    const std::vector<Case> cases{
        // (2·1 + 4·3) / 4 = 3.5, halfway between "Fair" (3) and "Poor" (4): the higher wins.
        {"weighted average", ConditionType_WeightedAverage, {{21, 1}, {22, 3}}, {2, 4}, 3.5, std::nullopt, "Poor"},
        {"all weights 0", ConditionType_WeightedAverage, {{21, 0}, {22, 0}}, {2, 4}, std::nan(""),
         "All condition points for this list are 0", "NaN"},
        {"a weight unset counts as 0", ConditionType_WeightedAverage, {{21, std::nullopt}, {22, 1}}, {2, 4}, 4.0,
         std::nullopt, "Poor"},
        {"an unset code", ConditionType_WeightedAverage, {{0, 1}, {22, 3}}, {std::nullopt, 4}, std::nullopt,
         "Code from code list 'Condition (10)' not set", std::nullopt},
        {"a code without points", ConditionType_WeightedAverage, {{21, 1}}, {std::nullopt}, std::nullopt,
         "A weight is not set for the list 'Condition (10)' which is referenced by code with id '21' (not loaded)",
         std::nullopt},
        // Truncated 33 + 33 + 33 = 99.
        {"a distribution below 100 %", ConditionType_ConditionDistribution, {{21, 1}, {22, 2}, {23, 3}},
         {33.3, 33.3, 33.4}, std::nullopt, "The condition scores for this asset do not add up to 100% (99%)",
         std::nullopt},
        // Points 100, score 250, maximum weight 5, MaxCode 5: 250·5 / (5·100) = 2.5, "Fair".
        {"a distribution of 100 %", ConditionType_ConditionDistribution, {{21, 5}, {22, 0}}, {50, 50}, 2.5,
         std::nullopt, "Fair"},
        // Its attribute error leaves nothing usable, so nothing adds up.
        {"a distribution without a weight", ConditionType_ConditionDistribution, {{21, std::nullopt}}, {100},
         std::nullopt, "The condition scores for this asset do not add up to 100%", std::nullopt},
        // Outside the conditions' weights, or not a number: the score's own text.
        {"below the lowest weight", ConditionType_WeightedAverage, {{21, 1}}, {0.5}, 0.5, std::nullopt, "0.5"},
        {"above the highest weight", ConditionType_WeightedAverage, {{21, 1}}, {7}, 7.0, std::nullopt, "7.0"},
        {"a score over no weight", ConditionType_WeightedAverage, {{21, 1}, {22, -1}}, {3, 1},
         std::numeric_limits<double>::infinity(), std::nullopt, "Infinity"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        custom_fields::OverallConditionCalculation calc = calculation(c.type, c.attributes, c.points);
        loadWithoutCalls(calc);
        // A warning does not make a load incomplete: the cases with one must report loaded too.
        EXPECT_TRUE(calc.loaded());
        const std::optional<double> score = calc.pointScore();
        // Stops the test on a mismatch, so that the expected score is read below only when there
        // is one.
        ASSERT_EQ(score.has_value(), c.score.has_value());
        // NaN is not equal to itself, so it needs a check of its own. Infinity equals itself and
        // can go through the normal comparison.
        if (score && std::isnan(*c.score)) {
            EXPECT_TRUE(std::isnan(*score));
        } else if (score) {
            EXPECT_DOUBLE_EQ(*score, *c.score);
        }
        EXPECT_EQ(calc.warning(), c.warning);
        EXPECT_EQ(calc.codeFieldName(), c.shown);
    }

    // A whole score past the list's last weight reads as a decimal.
    custom_fields::OverallConditionCalculation whole = calculation(
        ConditionType_WeightedAverage, {{21, 1}}, {3}, codeList(1, "Condition", {{1, "Very good", 1}, {2, "Good", 2}}));
    loadWithoutCalls(whole);
    EXPECT_EQ(whole.codeFieldName(), "3.0");
    EXPECT_FALSE(whole.codeListItem());
}

TEST_F(OverallConditionCalculationTest, NumbersReadBackAsTheSameValue)
{
    EXPECT_EQ(custom_fields::shortestNumberText(3), "3.0");
    EXPECT_EQ(custom_fields::shortestNumberText(1.75), "1.75");
    // The sum is not exactly 0.3 in binary, so all 17 digits are needed to read the same value
    // back; fewer would give a neighbouring number. Simple values such as 1.75 stay short.
    EXPECT_EQ(custom_fields::shortestNumberText(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(custom_fields::shortestNumberText(-2), "-2.0");
    EXPECT_EQ(custom_fields::shortestNumberText(std::nan("")), "NaN");
    EXPECT_EQ(custom_fields::shortestNumberText(std::numeric_limits<double>::infinity()), "Infinity");
    EXPECT_EQ(custom_fields::shortestNumberText(-std::numeric_limits<double>::infinity()), "-Infinity");
}

TEST_F(OverallConditionCalculationTest, WithoutMaxCodeNothingWarnsAndOnlyTheAverageShows)
{
    // The organisation has no "MaxCode".
    systemSettings({});
    // The average is (2·1 + 4·0) / 1 = 2, which is the weight of "Good".
    custom_fields::OverallConditionCalculation average =
        calculation(ConditionType_WeightedAverage, {{21, 1}, {22, 0}}, {2, 4});
    testing_support::runTask(average.load(false));
    EXPECT_FALSE(average.maxCode());
    // The load has ended, yet loaded() stays false because MaxCode is still missing. The warnings
    // depend on this state and the average does not.
    EXPECT_FALSE(average.loaded());
    EXPECT_EQ(average.codeFieldName(), "Good") << "the average needs no MaxCode";
    EXPECT_FALSE(average.warning());

    // The same 0 / 0 as in the case "all weights 0", but without its warning.
    custom_fields::OverallConditionCalculation zero = calculation(ConditionType_WeightedAverage, {{21, 0}}, {2});
    testing_support::runTask(zero.load(false));
    EXPECT_FALSE(zero.warning()) << "all weights 0 warns only once loaded";
    EXPECT_EQ(zero.codeFieldName(), "NaN");

    // The same attributes score 2.5 when MaxCode is 5. The distribution's formula multiplies by
    // MaxCode, so without it there is neither a score nor a text to show.
    custom_fields::OverallConditionCalculation distribution =
        calculation(ConditionType_ConditionDistribution, {{21, 5}, {22, 0}}, {50, 50});
    testing_support::runTask(distribution.load(false));
    EXPECT_FALSE(distribution.pointScore());
    EXPECT_FALSE(distribution.codeFieldName());
    EXPECT_FALSE(distribution.warning());
}

TEST_F(OverallConditionCalculationTest, AListThatCannotBeReadLeavesItsCodesUnloaded)
{
    systemSettings({{"MaxCode", "5"}});
    record::AttributeSetModel set(assetAttributeColumns(),
                                  attributeSet(2, ConditionType_WeightedAverage,
                                               {conditionField("Attribute1", 10, 1), conditionField("Attribute2", 11, 1)}));
    // List 10 and the conditions are held and list 11 is not, so the load has exactly one call to
    // make, and that one fails.
    codes.model().putList(codeList(10, "List 10", {{21, "Code", 2}}));
    codes.model().putList(conditionList());
    custom_fields::OverallConditionCalculation calc(
        set, recordWith(objectKey(miravolt_api::ObjectType_Asset, 4), {{"Attribute1", integer(21)}, {"Attribute2", integer(31)}}),
        codes);
    // No answer is queued: the read of list 11 fails.
    markCalls();
    testing_support::runTask(calc.load(false));
    ASSERT_EQ(listRequests(), std::vector<std::string>{"11"});
    // The failure stays with its own attribute: the second is marked as not loaded, while the
    // first can still be used.
    EXPECT_FALSE(calc.attributes()[1].loaded);
    EXPECT_FALSE(calc.loaded());
    // The second attribute has no points to work with, but that comes from the failed read and not
    // from the list's setup, so nothing is reported.
    EXPECT_FALSE(calc.warning());
    // Only the attribute whose list was read counts: 2·1 / 1.
    EXPECT_EQ(calc.pointScore(), 2.0);
    EXPECT_EQ(calc.codeFieldName(), "Good");
}

TEST_F(OverallConditionCalculationTest, ALoadReadsTheListsInOrderUnlessTheServiceHoldsThem)
{
    // Attributes 1 and 3 share list 7, which lets the test see how a list needed twice is handled.
    const auto set = attributeSet(2, ConditionType_ConditionDistribution,
                                  {conditionField("Attribute1", 7, 2), conditionField("Attribute2", 8, 1),
                                   conditionField("Attribute3", 7, 1)});
    const meta::Record record = recordWith(objectKey(miravolt_api::ObjectType_Asset, 4),
                                           {{"Attribute1", integer(71)}, {"Attribute2", integer(81)}, {"Attribute3", integer(72)}});
    custom_fields::OverallConditionCalculation calc(record::AttributeSetModel(assetAttributeColumns(), set), record, codes);
    std::vector<std::string> names;
    for (const record::CodeListId &id : calc.listsToRead())
        names.push_back(id.toString());
    // The lists come in the order of the attributes with the repeat kept, followed by the two
    // lists known by name. Leaving out repeats is up to the load and not to this list.
    EXPECT_EQ(names, (std::vector<std::string>{"CodeListId(7)", "CodeListId(8)", "CodeListId(7)",
                                               "CodeListId(Condition)", "CodeListId(PercentCondition)"}));

    // Nothing is held yet: each list once (the second 7 is held by then), then "MaxCode".
    const auto answer = [this](const miravolt_api::CodeList &list) {
        miravolt_api::GetCodeListsResult result;
        *result.add_lists() = list;
        reply(result);
    };
    answer(codeList(7, "Seven", {{71, "A", 50}, {72, "B", 30}}));
    answer(codeList(8, "Eight", {{81, "C", 20}}));
    answer(conditionList());
    answer(codeList(9, "PercentCondition", {}));
    const miravolt_api::GetSystemSettingsResult settings = maxCodeFive();
    reply(settings);
    markCalls();
    testing_support::runTask(calc.load(false));
    // The second 7 is missing here because the first read already put that list into the service.
    EXPECT_EQ(listRequests(),
              (std::vector<std::string>{"7", "8", "Condition", "PercentCondition", "GetSystemSettings"}));
    EXPECT_TRUE(calc.loaded());
    EXPECT_EQ(calc.pointScore(), 3.75) << "100 points, score 50·2 + 20 + 30, maximum weight 2: 150·5 / (2·100)";

    // A second calculation of the same record costs nothing.
    custom_fields::OverallConditionCalculation again(record::AttributeSetModel(assetAttributeColumns(), set), record,
                                                     codes);
    // `again` is a new object, so what saves the calls is held outside the calculation: the lists
    // in `codes` and the settings already read.
    loadWithoutCalls(again);
    // 3.75 lies between "Fair" (3) and "Poor" (4) and is nearer to 4.
    EXPECT_EQ(again.codeFieldName(), "Poor");

    // A forced load reads every list (duplicates too) and "MaxCode" afresh.
    answer(codeList(7, "Seven", {{71, "A", 50}, {72, "B", 30}}));
    answer(codeList(8, "Eight", {{81, "C", 20}}));
    // List 7 needs a second reply here. Without it the repeated request would take the conditions'
    // reply, and each later one would be off by one.
    answer(codeList(7, "Seven", {{71, "A", 50}, {72, "B", 30}}));
    answer(conditionList());
    answer(codeList(9, "PercentCondition", {}));
    reply(settings);
    markCalls();
    testing_support::runTask(again.load(true));
    EXPECT_EQ(listRequests(),
              (std::vector<std::string>{"7", "8", "7", "Condition", "PercentCondition", "GetSystemSettings"}));
}

} // namespace

TEST_F(OverallConditionCalculationTest, ALoadJoinsTheSettingsReadAnotherScreenStarted)
{
    // The page's other inputs read the system settings as the form opens: one call, which the
    // calculation waits for rather than taking its running state for "no MaxCode".
    custom_fields::OverallConditionCalculation calc =
        calculation(ConditionType_ConditionDistribution, {{21, 5}, {22, 0}}, {50, 50});
    const miravolt_api::GetSystemSettingsResult settings = maxCodeFive();
    // Only one reply is queued, so a second settings call would find no answer.
    reply(settings);
    markCalls();
    // Starts the settings read as another input would and does not wait for it, so that it is
    // under way when the calculation's load begins.
    meta::SettingsService::futureValue(meta::systemSettingKeys()).withMaxAge().load();
    testing_support::runTask(calc.load(false));
    EXPECT_EQ(listRequests(), std::vector<std::string>{"GetSystemSettings"});
    EXPECT_EQ(calc.maxCode(), 5.0);
    EXPECT_TRUE(calc.loaded());
    // 250·5 / (5·100) = 2.5, the same as when MaxCode was known from the start.
    EXPECT_EQ(calc.pointScore(), 2.5);
}
