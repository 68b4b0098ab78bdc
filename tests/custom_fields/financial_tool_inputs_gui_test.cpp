// What the user sees of the financial tools' inputs on forms the object record model builds:
// the summary fields and run dates filled from the stored posting parameters, the check lists
// of value transaction types and batch revaluation options, and the filter put back from the
// user's preferences; and what each writes into its record.
#include "custom_fields_test_support.h"

#include "custom_fields/financial_tool_inputs.h"
#include "custom_fields/financial_tool_rules.h"
#include "custom_fields/message_field.h"

#include "form/combo_box.h"
#include "form/local_date_time.h"
#include "meta/keys/object_key.h"
#include "meta/values/key_value.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "miravolt_software/api_v4/enumeration.pb.h"
#include "miravolt_software/api_v4/financial_utilities.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/profile.pb.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace financial_tool_inputs_test {

using namespace custom_fields_testing;
using namespace miravolt_api;

// The tests compare these full method paths with the recorded calls, often as a whole list, so an
// extra call or a change of order fails them.
const char *const summaryFieldsPath = "/miravolt_api.FinancialUtilitiesService/LoadSummaryViewFields";
const char *const preferencesPath = "/miravolt_api.ProfileService/GetUserPreferences";
const char *const describePath = "/miravolt_api.KnowledgeBaseService/DescribeEnumeration";

SummaryField summaryField(int id, const std::string &display, const std::string &name, const std::string &codeField)
{
    SummaryField field;
    field.set_fieldid(id);
    field.set_display(display);
    field.set_queryname("Assets");
    field.set_fieldname(name);
    field.set_codefield(codeField);
    return field;
}

// The fixture's list: "Not set", the asset priority, the asset type and the function.
SummaryViewFieldsData summaryFields()
{
    SummaryViewFieldsData data;
    *data.add_summaryfields() = summaryField(0, "Not set", "", "");
    *data.add_summaryfields() = summaryField(12, "Asset Priority", "SysUserHierarchy1", "Hierarchy");
    *data.add_summaryfields() = summaryField(40, "Asset Type", "AssetTypeID", "");
    *data.add_summaryfields() = summaryField(41, "Function", "FunctionID", "Hierarchy");
    return data;
}

GetUserPreferencesResult preference(const std::string &key, const std::string &value)
{
    GetUserPreferencesResult result;
    UserPreference *entry = result.add_preferences();
    entry->set_key(key);
    entry->set_value(value);
    return result;
}

// Values are numbered from 0 in the order of the tags, so with tags given in enumeration order a
// box's index equals its enumeration value. The tests rely on that when they write
// boxes()[Purchase].
DescribeEnumerationResult described(EnumerationType type, const std::vector<std::string> &tags)
{
    DescribeEnumerationResult result;
    Enumeration *enumeration = result.add_enumerations();
    enumeration->set_enumerationtype(type);
    for (std::size_t value = 0; value < tags.size(); ++value) {
        EnumerationItem *item = enumeration->add_values();
        item->set_value(int(value));
        item->set_tag(tags[value]);
        // Only odd values get a display value, so one answer covers both cases: value 1 reads
        // "OpeningBalance shown", while value 0 has no display value and reads "All".
        if (value % 2 == 1)
            item->mutable_displayvalue()->set_value(tags[value] + " shown");
    }
    return result;
}

std::vector<std::string> transactionTags()
{
    std::vector<std::string> tags;
    for (int value = 0; value <= 18; ++value)
        tags.push_back(ValueTransactionEnum_Name(ValueTransactionEnum(value)));
    return tags;
}

// Each test opens a form through one of the two helpers, queues the server's replies in the order
// the input will ask, builds the input on a field state of that form and then runs the pending
// events. The checks after that read the boxes, the recorded calls and the form's record.
class FinancialToolInputsTest : public CustomFieldsTest {
protected:
    std::unique_ptr<OpenForm> openPosting()
    {
        auto form = open(objectKey(ObjectType_PostTransactions, 1), PostTransactionsProcessParametersMarkAsPosting());
        // One feed at a time: a feed ending puts back the dispatcher it replaced.
        feed.reset();
        // make_unique builds the new feed before the assignment destroys the old one. Without the
        // reset above, the old feed would end after the new one had started and put back an
        // outdated dispatcher.
        feed = std::make_unique<testing_support::ScopedRecordStateFeed>(form->controller());
        // Calls made while the form opened are dropped, so request 0 and paths()[0] are the
        // input's own first call.
        calls().clearCalls();
        return form;
    }
    std::unique_ptr<OpenForm> openBatchValuation()
    {
        auto form = open(objectKey(ObjectType_BatchValuation, 1), RevaluationProcessParameters());
        feed.reset();
        feed = std::make_unique<testing_support::ScopedRecordStateFeed>(form->controller());
        calls().clearCalls();
        return form;
    }

    // The day a date field holds now, as its input shows it.
    static std::optional<QDate> day(const meta::Record &record, const std::string &name)
    {
        // The value stays in a local because the pointers taken from it below must not outlive it.
        const meta::LooseValue raw = record[name];
        const auto *message = std::get_if<meta::WireMessage>(&raw);
        const auto *timestamp = message ? dynamic_cast<const google::protobuf::Timestamp *>(message->get()) : nullptr;
        if (!timestamp)
            return std::nullopt;
        return form::LocalDateTime(*timestamp).utc()->date();
    }

    // A change object may exist and still be of type none, so both are checked. This separates a
    // field that was not written from one written with an empty value.
    static bool pending(const meta::FieldState &state)
    {
        const meta::ChangePtr change = state.change();
        return change && change->type() != meta::ChangeType::none;
    }

    // The level is -1 when the field has no Level at all, which keeps it apart from a Level of 0:
    // field 40 is expected as {40, 0}. A field holding no message gives an empty list.
    static std::vector<std::pair<int, int>> summary(const meta::FieldState &state)
    {
        std::vector<std::pair<int, int>> out;
        if (const auto held = custom_fields::currentMessage<SummaryViewFieldsData>(state))
            for (const SummaryField &field : held->summaryfields())
                out.emplace_back(field.fieldid(), field.has_level() ? field.level().value() : -1);
        return out;
    }

    // Texts come in box order, not in the order of ticking. With enabledOnly, boxes that are
    // ticked but cannot be changed are left out.
    static QStringList checked(const custom_fields::FinancialOptionCheckList &list, bool enabledOnly = false)
    {
        QStringList out;
        for (QCheckBox *box : list.boxes())
            if (box->isChecked() && (!enabledOnly || box->isEnabled()))
                out << box->text();
        return out;
    }

    std::unique_ptr<testing_support::ScopedRecordStateFeed> feed;
    Window window{QSize(700, 600)};
};

TEST_F(FinancialToolInputsTest, TheStoredParametersFillTheSlotsAndTheRunsDates)
{
    const auto form = openPosting();
    meta::FieldState &state = form->state("SummaryViewFieldsData");
    reply(summaryFields());
    // The text is the opening date, the closing date, then pairs of field id and level: field 12
    // at level 2 and field 40 at level 0. The replies are given in the order of the calls, fields
    // first.
    reply(preference("PostValParameters", "1/07/2023; 30/06/2024; 12; 2; 40; 0"));
    auto *input = new custom_fields::SummaryFieldsWidget(state);
    window.show(input);
    testing_support::processPendingEvents();

    ASSERT_EQ(paths(), (std::vector<std::string>{summaryFieldsPath, preferencesPath}))
        << "the stored parameters are read once the fields are in";
    const auto query = request<GetUserPreferencesQuery>(1);
    EXPECT_EQ(std::vector<std::string>(query.keys().begin(), query.keys().end()), std::vector<std::string>{"PostValParameters"});

    EXPECT_EQ(input->slotBox(1)->closedText(), "Asset Priority");
    EXPECT_EQ(input->levelBox(1)->text(), "2");
    EXPECT_FALSE(input->levelBox(1)->isReadOnly());
    EXPECT_EQ(input->slotBox(2)->closedText(), "Asset Type");
    // The stored level of field 40 is 0, which shows as an empty box, yet the record still gets
    // {40, 0}.
    EXPECT_EQ(input->levelBox(2)->text(), "");
    EXPECT_TRUE(input->levelBox(2)->isReadOnly()) << "not a hierarchy field";
    EXPECT_TRUE(input->slotBox(3)->isEnabled());
    EXPECT_FALSE(input->slotBox(4)->isEnabled()) << "slot 4 waits for slot 3";
    EXPECT_EQ(input->slotBox(3)->closedText(), "Choose Summary Field 3");
    EXPECT_EQ(summary(state), (std::vector<std::pair<int, int>>{{12, 2}, {40, 0}}));
    // The dates go to two other fields of the same record, although the widget was given only the
    // state of the summary fields.
    EXPECT_EQ(day(form->record(), "OpeningTransactionDate"), QDate(2023, 7, 1));
    EXPECT_EQ(day(form->record(), "ClosingTransactionDate"), QDate(2024, 6, 30));
    testing_support::saveScreenshot(&window.root, QStringLiteral("post_transactions_summary_fields"));

    // The filter box keeps the fields whose "QueryName.FieldName" holds the text, in any case.
    input->slotBox(3)->openMenu();
    // The shown text "Function" does not contain "functionid"; the entry is found through
    // "Assets.FunctionID", compared without regard to case.
    input->slotBox(3)->filterBox()->setText(QStringLiteral("functionid"));
    EXPECT_EQ(input->slotBox(3)->shownTexts(), QStringList{QStringLiteral("Function")});
    input->slotBox(3)->chooseShownRow(0);
    // Field 41 was loaded without a Level and is not in the stored pairs, so its box starts empty;
    // as a hierarchy field it can still be typed in.
    EXPECT_EQ(input->levelBox(3)->text(), "");
    EXPECT_FALSE(input->levelBox(3)->isReadOnly());
    input->levelBox(3)->setFocus();
    QTest::keyClicks(input->levelBox(3), QStringLiteral("3"));
    EXPECT_EQ(summary(state), (std::vector<std::pair<int, int>>{{12, 2}, {40, 0}, {41, 3}}));

    // "Not set" in slot 2 empties the slots after it.
    input->slotBox(2)->openMenu();
    // The entry with id 0 is matched by the words "Not set" instead of its query and field names.
    input->slotBox(2)->filterBox()->setText(QStringLiteral("not set"));
    input->slotBox(2)->chooseShownRow(0);
    EXPECT_EQ(summary(state), (std::vector<std::pair<int, int>>{{12, 2}}));
    EXPECT_EQ(input->slotBox(3)->closedText(), "Choose Summary Field 3");
    EXPECT_FALSE(input->slotBox(3)->isEnabled());
}

TEST_F(FinancialToolInputsTest, WithoutTheFieldsOrTheStoredParametersNothingIsFilled)
{
    struct Case {
        bool fieldsFail;
        std::optional<std::string> stored;
        // One call when the fields fail, since the preference is then not asked for; otherwise
        // two, whatever the preference holds.
        std::size_t calls;
        std::size_t entries;
    };
    // A lone date is not enough, as both dates are needed. In the last case the closing date is
    // good but the opening one is not, so neither is set, and the pair 99; 1 names a field that
    // was not loaded, so no slot is filled.
    const Case cases[] = {
        {true, std::nullopt, 1, 0},
        {false, std::nullopt, 2, 4},
        {false, std::string("30/06/2024"), 2, 4},
        {false, std::string("garbled; 30/06/2024; 99; 1"), 2, 4},
    };
    for (const Case &c : cases) {
        const auto form = openPosting();
        meta::FieldState &state = form->state("SummaryViewFieldsData");
        if (c.fieldsFail)
            fail(api::StatusCode::Unavailable, QStringLiteral("the server went away"));
        else
            reply(summaryFields());
        if (c.stored)
            reply(preference("PostValParameters", *c.stored));
        else if (!c.fieldsFail)
            reply(GetUserPreferencesResult());
        auto input = std::make_unique<custom_fields::SummaryFieldsWidget>(state);
        testing_support::processPendingEvents();
        EXPECT_EQ(paths().size(), c.calls) << c.stored.value_or("none");
        EXPECT_EQ(input->slots().definitions().size(), c.entries);
        EXPECT_EQ(input->slotBox(1)->closedText(), "Choose Summary Field 1");
        EXPECT_FALSE(pending(state)) << "the field is not written";
        EXPECT_EQ(day(form->record(), "OpeningTransactionDate"), std::nullopt);
        EXPECT_EQ(day(form->record(), "ClosingTransactionDate"), std::nullopt);
        input.reset();
        calls().clearCalls();
    }
}

TEST_F(FinancialToolInputsTest, TheTransactionTypesOpenWithAllTickedAndUntickingAllClearsThem)
{
    const auto form = openPosting();
    meta::FieldState &state = form->state("ValueTransactionTypes");
    reply(described(EnumerationType_ValueTransactionTypes, transactionTags()));
    auto *input = new custom_fields::PostTransactionsValuationInput(state);
    window.show(input);
    testing_support::processPendingEvents();

    ASSERT_EQ(paths(), std::vector<std::string>{describePath});
    const auto asked = request<DescribeEnumerationRequest>(0);
    EXPECT_EQ(std::vector<std::string>(asked.enumerationtypenames().begin(), asked.enumerationtypenames().end()),
              std::vector<std::string>{"EnumerationType_ValueTransactionTypes"});
    ASSERT_EQ(input->boxes().size(), 19u);
    EXPECT_EQ(input->boxes()[0]->text(), "All");
    EXPECT_EQ(input->boxes()[1]->text(), "OpeningBalance shown") << "the display value, else the tag";
    EXPECT_EQ(checked(*input).size(), 19);
    EXPECT_EQ(checked(*input, true), QStringList{QStringLiteral("All")}) << "the others are ticked and fixed";
    // Opening the input has already written a selection, without a click. "All" has a box but is
    // not among the written values, hence 18 of them, starting with value 1.
    auto held = custom_fields::currentMessage<ValueTransactionTypes>(state);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->tansactionvalues_size(), 18);
    EXPECT_EQ(held->tansactionvalues(0), OpeningBalance);
    testing_support::saveScreenshot(&window.root, QStringLiteral("post_transactions_value_types"));

    // Unticking "All" also unticks the 18 others and writes an empty list. It makes them
    // changeable again, which the two clicks below need.
    input->boxes()[0]->click();
    EXPECT_TRUE(checked(*input).isEmpty());
    EXPECT_EQ(custom_fields::currentMessage<ValueTransactionTypes>(state)->tansactionvalues_size(), 0);
    input->boxes()[Purchase]->click();
    input->boxes()[Disposal]->click();
    held = custom_fields::currentMessage<ValueTransactionTypes>(state);
    EXPECT_EQ(std::vector<int>(held->tansactionvalues().begin(), held->tansactionvalues().end()),
              (std::vector<int>{Purchase, Disposal}));

    // A second input of the same enumeration within the hour reads no more.
    custom_fields::PostTransactionsValuationInput again(form->state("ValueTransactionTypes"));
    testing_support::processPendingEvents();
    EXPECT_EQ(paths().size(), 1u);
    EXPECT_EQ(again.boxes().size(), 19u);
}

TEST_F(FinancialToolInputsTest, AFailedOrEmptyDescriptionShowsNoBoxesAndWritesNothing)
{
    for (const bool failed : {true, false}) {
        // A description kept from an earlier round would be used without a call, and this test
        // expects one call in each round, so each round gets a store of its own. Declared first,
        // it outlives the form and the input.
        meta::ScopedFutureValueStore fresh;
        const auto form = openPosting();
        if (failed)
            fail(api::StatusCode::Internal, QStringLiteral("no"));
        else
            reply(DescribeEnumerationResult());
        custom_fields::PostTransactionsValuationInput input(form->state("ValueTransactionTypes"));
        testing_support::processPendingEvents();
        EXPECT_EQ(paths(), std::vector<std::string>{describePath});
        EXPECT_TRUE(input.boxes().empty()) << failed;
        // Without members there is nothing to select, so the usual first selection of all types is
        // not written either.
        EXPECT_FALSE(pending(form->state("ValueTransactionTypes")));
    }
}

TEST_F(FinancialToolInputsTest, TheRevaluationMethodDecidesWhichOptionsCanChange)
{
    const auto form = openBatchValuation();
    // The method is in the record before the input is built, so the boxes must start from it and
    // not only react to later changes.
    form->edit("BatchRevaluationMethod", enumeration(Replacement));
    meta::FieldState &state = form->state("BatchRevaluationOptionsValues");
    // The tags stand in the order of the values 0 to 3. The two checked by text, LimitACD and
    // DepreciateBefore, have even values, so no " shown" is added to them.
    reply(described(EnumerationType_BatchRevaluationOptionsValues,
                    {"LimitACD", "DepreciateByChildren", "DepreciateBefore", "SetExpiryDateForConditionValuation"}));
    auto *input = new custom_fields::BatchRevaluationOptionsInput(state);
    window.show(input);
    testing_support::processPendingEvents();

    ASSERT_EQ(input->boxes().size(), 4u);
    EXPECT_EQ(checked(*input), QStringList{QStringLiteral("DepreciateBefore")}) << "LimitACD is chosen but disabled";
    EXPECT_FALSE(input->boxes()[LimitACD]->isEnabled());
    EXPECT_TRUE(input->boxes()[DepreciateBefore]->isEnabled());
    // Reads the record and not the boxes, because the two differ: a chosen option whose box is
    // disabled shows unticked but stays in the record.
    const auto options = [&] {
        const auto held = custom_fields::currentMessage<BatchRevaluationOptionsValues>(state);
        return held ? std::vector<int>(held->options().begin(), held->options().end()) : std::vector<int>();
    };
    EXPECT_EQ(options(), (std::vector<int>{LimitACD, DepreciateBefore}));

    // A change of method while the form is open: Age allows all but the expiry option.
    state.performUpdates(meta::ChangeMap{{"BatchRevaluationMethod", meta::makeUpdate(enumeration(Age))}});
    testing_support::processPendingEvents();
    // LimitACD is ticked again without a click, as the choice was kept while its box was disabled.
    EXPECT_EQ(checked(*input), (QStringList{QStringLiteral("LimitACD"), QStringLiteral("DepreciateBefore")}));
    EXPECT_FALSE(input->boxes()[SetExpiryDateForConditionValuation]->isEnabled());
    input->boxes()[DepreciateByChildren]->click();
    // A new tick goes to the end, so the list is in order of ticking: values 0, 2, 1.
    EXPECT_EQ(options(), (std::vector<int>{LimitACD, DepreciateBefore, DepreciateByChildren}));
    testing_support::saveScreenshot(&window.root, QStringLiteral("batch_revaluation_options"));
}

TEST_F(FinancialToolInputsTest, TheFilterComesBackFromThePreferenceUnlessOneIsChosenFirst)
{
    const auto keyOf = [](const meta::FieldState &state) -> std::optional<ObjectKey> {
        const auto held = custom_fields::currentMessage<ObjectKey>(state);
        return held ? std::optional(*held) : std::nullopt;
    };
    {
        const auto form = openPosting();
        reply(preference("PostTrans", "12"));
        auto input = std::make_unique<custom_fields::FilterObjectKeyCustomView>(form->state("FilterObjectKey"));
        testing_support::processPendingEvents();
        ASSERT_FALSE(paths().empty());
        EXPECT_EQ(paths()[0], preferencesPath) << "then the input reads the filter's name";
        const std::optional<ObjectKey> key = keyOf(form->state("FilterObjectKey"));
        ASSERT_TRUE(key);
        // The preference holds only the id; the object type comes from the tool.
        EXPECT_EQ(key->objecttype(), ObjectType_PostTransactions);
        EXPECT_EQ(key->int32value(), 12);
        EXPECT_TRUE(input->input()) << "the ordinary input stands in the view";
    }
    calls().clearCalls();
    {
        // A pick made before the stored filter arrives is kept.
        const auto form = openPosting();
        reply(preference("PostTrans", "12"));
        meta::FieldState &state = form->state("FilterObjectKey");
        custom_fields::FilterObjectKeyCustomView input(state);
        // The pick is made before processPendingEvents, which is when the stored 12 would be
        // applied. Moving it below that call would test a replacement instead.
        state.performUpdate(meta::makeUpdate(std::make_shared<const meta::KeyValue>(
            std::make_shared<const ObjectKey>(meta::objectKeyFor(ObjectType_PostTransactions, {.id = 7})))));
        testing_support::processPendingEvents();
        ASSERT_TRUE(keyOf(state));
        EXPECT_EQ(keyOf(state)->int32value(), 7);
    }
    calls().clearCalls();
    {
        // A stored value that is no whole number gives id 0; without one nothing changes.
        const auto form = openBatchValuation();
        reply(preference("BatchValuation1", "thirty"));
        custom_fields::FilterObjectKeyCustomView input(form->state("FilterObjectKey"));
        testing_support::processPendingEvents();
        // A key with id 0 is a written change, unlike the block below, where the preference is
        // absent and the field stays untouched.
        ASSERT_TRUE(pending(form->state("FilterObjectKey")));
        EXPECT_EQ(keyOf(form->state("FilterObjectKey"))->int32value(), 0);
    }
    calls().clearCalls();
    {
        const auto form = openBatchValuation();
        reply(GetUserPreferencesResult());
        custom_fields::FilterObjectKeyCustomView input(form->state("FilterObjectKey"));
        testing_support::processPendingEvents();
        EXPECT_EQ(paths(), std::vector<std::string>{preferencesPath}) << "no call beyond the preference read";
        EXPECT_FALSE(pending(form->state("FilterObjectKey")));
    }
}

} // namespace financial_tool_inputs_test
