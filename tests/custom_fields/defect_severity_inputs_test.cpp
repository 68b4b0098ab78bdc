// A defect's severity, its score and its response date, and a standard defect's default
// severity: when the three defect fields show, what each shows of the server's answers, what
// they write, and how long those answers are kept.
#include "asset_form_test_support.h"

#include "custom_fields/defect_severity_inputs.h"
#include "custom_fields/defect_severity_rules.h"

#include "form/combo_box.h"
#include "form/date_inputs.h"
#include "form/date_time_picker.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/integer_value.h"
#include "support/fake_clock.h"
#include "widgets/display/loadable_text_field.h"

#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <QLabel>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace defect_severity_inputs_test {

using namespace custom_fields_testing;
using namespace miravolt_api;

// The tests compare these with the whole recorded call path, so package, service and method must
// match to the letter.
const char *const listResponsesPath = "/miravolt_api.KnowledgeBaseService/ListStandardDefectResponses";
const char *const responseDatePath = "/miravolt_api.DefectService/CalculateDefectResponseDate";

// Builds a severity of standard defect 1 with two responses: the given score for hierarchy 3 and
// score + 1 for hierarchy 9. With a score of 40, code that picks the response of the wrong
// hierarchy shows 41.
StandardDefectSeverity severity(int id, const std::string &name, int order, int score)
{
    StandardDefectSeverity entry;
    entry.set_severityid(id);
    entry.set_stddefectid(1);
    entry.set_severity(name);
    entry.set_ordr(order);
    StandardDefectResponse *response = entry.add_responses();
    response->set_severityid(id);
    response->set_hierarchyid(3);
    response->set_score(score);
    StandardDefectResponse *other = entry.add_responses();
    other->set_severityid(id);
    other->set_hierarchyid(9);
    other->set_score(score + 1);
    return entry;
}

// Standard defect 1's severities as the server answers them: "Major" before "Minor".
ListStandardDefectResponsesResult severities()
{
    // The answer runs against ordr (2, then 1), so the drop-down test can tell sorting by ordr
    // from keeping the server's sequence.
    ListStandardDefectResponsesResult result;
    *result.add_severities() = severity(2, "Major", 2, 80);
    *result.add_severities() = severity(1, "Minor", 1, 40);
    return result;
}

// The result repeats the defect and severity it was computed for, because the date field finds its
// answer by them. `day` is a plain date such as "2024-03-15"; the helper adds midnight UTC.
CalculateDefectResponseDateResult dateResult(int defectId, int severityId, const std::string &day)
{
    CalculateDefectResponseDateResult result;
    result.mutable_parameters()->set_defectid(defectId);
    result.mutable_parameters()->set_severityid(severityId);
    *result.mutable_responsedate()->mutable_value() = at(day + "T00:00:00Z");
    return result;
}

// Opens a defect with its load answered in advance and reads back what a field currently shows. A
// test queues the answers for its own inputs after openDefect, so that the load does not use them
// up.
class DefectSeverityTest : public AssetFormTest {
protected:
    // Defect 1 "Bearing noise on drive end" of standard defect 1 with asset priority 3 and
    // severity 1.
    std::unique_ptr<LoadedForm> openDefect(std::optional<int> stdDefect = 1, std::optional<int> priority = 3)
    {
        // The severity is fixed at 1, while the standard defect and the asset priority can be left
        // out. Passing std::nullopt leaves the field unset in the message, which is a different
        // case from sending 0.
        DefectEntity entity;
        entity.set_defectid(1);
        entity.set_assetid(4);
        entity.mutable_record()->set_defectdescription("Bearing noise on drive end");
        if (stdDefect)
            entity.mutable_record()->mutable_stddefectid()->set_value(*stdDefect);
        entity.mutable_record()->mutable_severityid()->set_value(1);
        if (priority)
            entity.mutable_sysuserhierarchy1()->set_value(*priority);
        // These answers serve the load itself, so they must be in place before openLoaded runs.
        reply(entity);
        GetAttributeSetFieldNamesResponse names;
        auto *columns = names.add_fieldnames();
        columns->set_objecttype(ObjectType_Defect);
        columns->add_fieldnames("Attribute1");
        reply(names);
        reply(AttributeSetsResult());
        reply(GetCodeListsResult());
        return openLoaded(objectKey(ObjectType_Defect, 1));
    }

    // Leaves out the calls made while the form loaded, so a test can state the full list of what
    // its inputs asked.
    std::vector<std::string> pathsSinceOpen() const
    {
        std::vector<std::string> out;
        for (const auto &call : callsSinceOpen())
            out.push_back(call.path.toStdString());
        return out;
    }

    // Gives an empty string when the field shows something other than a text, such as the
    // drop-down. The static_cast is unchecked: `input` must really be a DefectSeverityFieldBase.
    static QString shownText(QWidget *input)
    {
        auto *field = qobject_cast<widgets::LoadableTextField *>(static_cast<custom_fields::DefectSeverityFieldBase *>(input)->shown());
        return field ? field->textLabel()->text() : QString();
    }
    // False also when no text field is shown, so a test that expects "not dimmed" has to check the
    // text as well.
    static bool shownDimmed(QWidget *input)
    {
        auto *field = qobject_cast<widgets::LoadableTextField *>(static_cast<custom_fields::DefectSeverityFieldBase *>(input)->shown());
        return field && field->view().greyText;
    }
    // Needs dynamic_cast, since a class template cannot carry the Q_OBJECT macro that qobject_cast
    // relies on. Null means the drop-down is not what the field shows at the moment.
    static form::ComboBox<StandardDefectSeverity> *comboOf(custom_fields::DefectSeverityInput &input)
    {
        return dynamic_cast<form::ComboBox<StandardDefectSeverity> *>(input.shown());
    }

    Window window;
};

TEST_F(DefectSeverityTest, TheThreeFieldsShowOnlyOnASavedDefectWithAStandardDefectAndAnAssetPriority)
{
    // Builds the asset priority as the record holds it: a hierarchy value wrapping an object key,
    // whose id is the priority.
    const auto hierarchy = [](int id) {
        return std::make_shared<const meta::HierarchyValue>(
            std::make_shared<const ObjectKey>(meta::objectKeyFor(ObjectType_Hierarchy, {.id = id})));
    };
    // An absent optional means the field is missing from the record altogether, as opposed to
    // present with the value 0.
    struct Case {
        int defectId;
        std::optional<int> stdDefect;
        std::optional<int> priority;
        bool shown;
    };
    // The two limits differ. A defect id must be above 0, so 0 and -1 both hide the fields; an
    // asset priority merely has to be present and not 0, so -2 still shows them.
    const Case cases[] = {
        {1, 1, 3, true},  {0, 1, 3, false}, {-1, 1, 3, false}, {1, std::nullopt, 3, false},
        {1, 0, 3, false}, {1, 1, std::nullopt, false}, {1, 1, 0, false}, {1, 1, -2, true},
    };
    for (const Case &c : cases) {
        std::vector<meta::RecordFieldMap::Entry> fields;
        if (c.stdDefect)
            fields.emplace_back("StdDefectID", integer(*c.stdDefect));
        if (c.priority)
            fields.emplace_back("SysUserHierarchy1", hierarchy(*c.priority));
        const meta::Record record =
            recordWith(objectKey(ObjectType_Defect, c.defectId), meta::RecordFieldMap(std::move(fields)));
        // Asks the field's own rule with a bare record, without a form. The -99 in the message
        // stands for a missing value and occurs in none of the cases.
        for (const char *path : {"SeverityID", "SeverityScore", "ResponseDate"})
            EXPECT_EQ(entry(ObjectType_Defect, path).hidden(&record), !c.shown)
                << path << " of defect " << c.defectId << " std " << c.stdDefect.value_or(-99) << " priority "
                << c.priority.value_or(-99);
    }

    // On the form the object record model builds, and with pending edits.
    const auto form = openDefect();
    EXPECT_FALSE(form->state("SeverityID").hidden());
    // A hierarchy value without a key clears the asset priority in the pending edits; the loaded
    // record still has 3.
    form->edit("SysUserHierarchy1", std::make_shared<const meta::HierarchyValue>());
    EXPECT_TRUE(form->state("SeverityID").hidden()) << "the pending asset priority counts";
    // The priority is put back first, so that the hiding checked below can come from the missing
    // standard defect alone.
    form->edit("SysUserHierarchy1", hierarchy(3));
    EXPECT_FALSE(form->state("SeverityScore").hidden());
    form->edit("StdDefectID", std::make_shared<const meta::IntegerValue>(std::nullopt));
    EXPECT_TRUE(form->state("ResponseDate").hidden());
}

TEST_F(DefectSeverityTest, TheSeverityIsADropDownOfTheSeveritiesByOrderAndAPickWritesItsId)
{
    const auto form = openDefect();
    reply(severities());
    auto *input = new custom_fields::DefectSeverityInput(form->state("SeverityID"));
    // The answer is already queued, but the event loop has not run since the input was built, so
    // this sees the loading state.
    EXPECT_EQ(shownText(input), "Not set") << "while the list loads";
    window.show(input);
    testing_support::processPendingEvents();
    // Comparing the whole list also proves that a single call was made. It is an ASSERT because
    // the next lines read request 0.
    ASSERT_EQ(pathsSinceOpen(), std::vector<std::string>{listResponsesPath});
    ASSERT_EQ(requestSinceOpen<ListStandardDefectResponsesQuery>(0).stddefectids_size(), 1);
    EXPECT_EQ(requestSinceOpen<ListStandardDefectResponsesQuery>(0).stddefectids(0), 1);

    form::ComboBox<StandardDefectSeverity> *box = comboOf(*input);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->options().inlineStyle);
    EXPECT_EQ(box->options().hint, QStringLiteral("Tap to select"));
    EXPECT_EQ(box->closedText(), "Minor");
    box->openMenu();
    EXPECT_EQ(box->shownTexts(), (QStringList{"Minor", "Major"}));
    // The row counts in the displayed order: row 0 is Minor (ordr 1) and row 1 is Major (ordr 2),
    // so this picks id 2.
    box->chooseShownRow(1);
    const meta::ValuePtr written = form->record().currentValue("SeverityID");
    const auto *number = dynamic_cast<const meta::IntegerValue *>(written.get());
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(std::get<std::int64_t>(form->record()["SeverityID"]), 2);
    // The loose reading above comes back as a 64-bit integer, so the Int32 type has to be checked
    // on the typed value.
    EXPECT_EQ(number->valueType(), ValueType_Int32);
    testing_support::processPendingEvents();
    // Fetched again because the field may have put up another widget after the record changed; the
    // earlier pointer must not be relied on.
    box = comboOf(*input);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->closedText(), "Major") << "the drop-down follows the record";
    EXPECT_EQ(pathsSinceOpen().size(), 1u) << "the list is kept";
}

TEST_F(DefectSeverityTest, AnEmptyOrFailedListShowsNotSet)
{
    const auto form = openDefect();
    reply(ListStandardDefectResponsesResult());
    auto *input = new custom_fields::DefectSeverityInput(form->state("SeverityID"));
    window.show(input);
    testing_support::processPendingEvents();
    EXPECT_EQ(shownText(input), "Not set");
    EXPECT_TRUE(shownDimmed(input));

    // Standard defect 5 has a key of its own, so a list kept for standard defect 1 cannot answer
    // in place of the queued failure.
    const auto other = openDefect(5);
    fail(api::StatusCode::Unavailable, "down");
    auto *failed = new custom_fields::DefectSeverityInput(other->state("SeverityID"));
    window.show(failed);
    testing_support::processPendingEvents();
    EXPECT_EQ(shownText(failed), "Not set");
    EXPECT_EQ(comboOf(*failed), nullptr);
}

TEST_F(DefectSeverityTest, TheScoreIsTheResponseForTheAssetPriorityAndFollowsTheSeverity)
{
    const auto form = openDefect();
    reply(severities());
    auto *score = new custom_fields::DefectSeverityScoreField(form->state("SeverityScore"));
    window.show(score);
    testing_support::processPendingEvents();
    // The rules read their three inputs from the record. The score then comes from severity 1's
    // response for hierarchy 3, which severities() sets to 40.
    const auto p = custom_fields::defectParameters(&form->record());
    EXPECT_EQ(p.assetPriority, 3);
    EXPECT_EQ(p.severityId, 1);
    EXPECT_EQ(p.stdDefectId, 1);
    EXPECT_EQ(shownText(score), "40");
    EXPECT_FALSE(shownDimmed(score));
    form->edit("SeverityID", integer(2));
    testing_support::processPendingEvents();
    EXPECT_EQ(shownText(score), "80") << "at once, from the kept list";
    // Severity 7 is not in the list, so there is no response to take a score from and the
    // placeholder text appears.
    form->edit("SeverityID", integer(7));
    testing_support::processPendingEvents();
    EXPECT_EQ(shownText(score), "No severity set");
    EXPECT_TRUE(shownDimmed(score));
    EXPECT_EQ(pathsSinceOpen(), std::vector<std::string>{listResponsesPath});
    EXPECT_FALSE(form->record().changes().contains("SeverityScore")) << "the score is never written";

    // An asset priority the severity has no response for.
    const auto other = openDefect(1, 4);
    // Severity 1 is in the list but has responses for hierarchies 3 and 9 only, so priority 4
    // finds no score.
    auto *none = new custom_fields::DefectSeverityScoreField(other->state("SeverityScore"));
    window.show(none);
    testing_support::processPendingEvents();
    EXPECT_EQ(shownText(none), "No severity set");
}

TEST_F(DefectSeverityTest, TheResponseDateIsTheResultThatAnswersTheQuestionAsked)
{
    const auto form = openDefect();
    CalculateDefectResponseDateResponse answer;
    *answer.add_results() = dateResult(1, 2, "2024-05-01");
    *answer.add_results() = dateResult(1, 1, "2024-03-15");
    // The result for severity 2 stands first on purpose: a field that took the first result would
    // show 01/05/2024 and not 15/03/2024.
    reply(answer);
    auto *field = new custom_fields::DefectResponseDateField(form->state("ResponseDate"));
    window.show(field);
    testing_support::processPendingEvents();
    ASSERT_EQ(pathsSinceOpen(), std::vector<std::string>{responseDatePath});
    const auto request = requestSinceOpen<CalculateDefectResponseDateRequest>(0);
    ASSERT_EQ(request.parameters_size(), 1);
    EXPECT_EQ(request.parameters(0).defectid(), 1);
    EXPECT_EQ(request.parameters(0).severityid(), 1);
    auto *date = qobject_cast<form::SimpleDateInput *>(field->shown());
    ASSERT_NE(date, nullptr);
    EXPECT_FALSE(date->isEnabled());
    ASSERT_NE(date->picker(), nullptr);
    EXPECT_TRUE(date->picker()->readOnly());
    EXPECT_EQ(date->picker()->text(), "15/03/2024");

    // Another severity asks again at once; a failure shows an empty date.
    fail(api::StatusCode::Internal, "no calendar");
    // The failure has to be queued before this edit, because the new severity is what sets off the
    // second request.
    form->edit("SeverityID", integer(2));
    testing_support::processPendingEvents();
    EXPECT_EQ(pathsSinceOpen().size(), 2u);
    EXPECT_EQ(requestSinceOpen<CalculateDefectResponseDateRequest>(1).parameters(0).severityid(), 2);
    // The field still shows a date input after the failure, with the picker's hint in place of a
    // date; the widget is fetched anew since the answer changed.
    date = qobject_cast<form::SimpleDateInput *>(field->shown());
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->picker()->text(), "Select date");
}

TEST_F(DefectSeverityTest, AnswersAreKeptForThirtySeconds)
{
    // The fake clock is installed before anything is fetched, so the age of the kept answers is
    // measured on it from the start.
    testing_support::FakeClock clock(QDateTime(QDate(2024, 3, 1), QTime(9, 0), QTimeZone::utc()));
    const auto form = openDefect();
    reply(severities());
    CalculateDefectResponseDateResponse answer;
    *answer.add_results() = dateResult(1, 1, "2024-03-15");
    reply(answer);
    // Builds a fresh pair of inputs and lets their requests finish. New inputs hold no answers of
    // their own, so an unchanged call count means the kept ones were used.
    const auto build = [&] {
        auto *input = new custom_fields::DefectSeverityInput(form->state("SeverityID"));
        auto *date = new custom_fields::DefectResponseDateField(form->state("ResponseDate"));
        window.layout->addWidget(input);
        window.layout->addWidget(date);
        testing_support::processPendingEvents();
        return std::make_pair(input, date);
    };
    auto first = build();
    EXPECT_EQ(pathsSinceOpen().size(), 2u);
    delete first.first;
    delete first.second;
    // Moves to 29.5 s after the answers arrived, half a second inside the limit.
    clock.advance(std::chrono::seconds(30) - std::chrono::milliseconds(500));
    auto second = build();
    EXPECT_EQ(pathsSinceOpen().size(), 2u) << "within 30 s nothing is asked";
    delete second.first;
    delete second.second;
    // Now 31.5 s have passed since the answers arrived but only 2 s since they were last used.
    // Asking again shows that use does not prolong the time.
    clock.advance(std::chrono::seconds(2));
    reply(severities());
    reply(answer);
    build();
    EXPECT_EQ(pathsSinceOpen().size(), 4u) << "after 31 s both are asked again";
    // The suffix is part of the key, so the two uses of one standard defect's severities are kept
    // under separate entries.
    EXPECT_EQ(custom_fields::standardDefectSeverities(1, "-severity").key(), "StandardDefectResponses(1)-severity");
    EXPECT_EQ(custom_fields::standardDefectSeverities(1, "-severity-score").key(),
              "StandardDefectResponses(1)-severity-score");
    // The key holds the severity as well as the defect, which is why a changed severity asks again
    // without waiting for the 30 seconds.
    EXPECT_EQ(custom_fields::defectResponseDate(1, 2).key(), "StandardDefectResponseDate(1,2)");
}

// Here the severities come inside the standard defect's own record, so these tests queue no list
// answer after opening the form.
class DefaultSeverityTest : public DefectSeverityTest {
protected:
    // Loads standard defect 1 with Minor (id 1) and Major (id 2). A `defaultSeverity` of 0 stands
    // for none chosen.
    std::unique_ptr<LoadedForm> openStandardDefect(int defaultSeverity)
    {
        StandardDefectEntity entity;
        entity.set_stddefectid(1);
        entity.mutable_record()->set_defaultseverityid(defaultSeverity);
        DefectSeverityList *list = entity.mutable_record()->mutable_defectseverities();
        DefectSeverity *minor = list->add_items();
        minor->set_severityid(1);
        minor->set_severityname("Minor");
        minor->set_ordr(1);
        DefectSeverity *major = list->add_items();
        major->set_severityid(2);
        major->set_severityname("Major");
        major->set_ordr(2);
        reply(entity);
        reply(GetCodeListsResult());
        return openLoaded(objectKey(ObjectType_StandardDefect, 1));
    }
};

TEST_F(DefaultSeverityTest, EmptyStandsInFrontAndAPickWritesTheId)
{
    const auto form = openStandardDefect(0);
    auto *input = new custom_fields::StandardDefectSeverityList(form->state("DefaultSeverityID"));
    window.show(input);
    auto *box = dynamic_cast<form::ComboBox<DefectSeverity> *>(input->comboBox());
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->value().has_value()) << "0 shows no selection";
    box->openMenu();
    EXPECT_EQ(box->shownTexts(), (QStringList{"<Empty>", "Minor", "Major"}));
    // The "<Empty>" entry takes row 0, so Major, the second severity, is row 2.
    box->chooseShownRow(2);
    EXPECT_EQ(std::get<std::int64_t>(form->record()["DefaultSeverityID"]), 2);
    EXPECT_EQ(box->value()->severityname(), "Major");
    box->openMenu();
    box->chooseShownRow(0);
    // Picking "<Empty>" stores the number 0; the field is not left without a value.
    EXPECT_EQ(std::get<std::int64_t>(form->record()["DefaultSeverityID"]), 0);
    EXPECT_FALSE(box->value().has_value());

    // Without a record the list still has its "<Empty>" entry. Its order of 0 puts it ahead of
    // severities numbered from 1.
    const auto items = custom_fields::defaultSeverityItems(nullptr);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].severityid(), 0);
    EXPECT_EQ(items[0].ordr(), 0);
}

TEST_F(DefaultSeverityTest, TheListIsReadOnceWhenTheInputStarts)
{
    const auto form = openStandardDefect(1);
    auto *input = new custom_fields::StandardDefectSeverityList(form->state("DefaultSeverityID"));
    window.show(input);
    auto *box = dynamic_cast<form::ComboBox<DefectSeverity> *>(input->comboBox());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->closedText(), "Minor");
    // Replaces the severities with an empty value of another kind, so an input that read the list
    // again would lose Minor and Major.
    form->edit("DefectSeverities", std::make_shared<const meta::IntegerValue>(std::nullopt));
    testing_support::processPendingEvents();
    // The three are "<Empty>", Minor and Major, as they were when the input started.
    EXPECT_EQ(box->items().size(), 3u) << "later changes of the list are not followed";
}

} // namespace defect_severity_inputs_test
