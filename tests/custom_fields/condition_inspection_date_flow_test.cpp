// The inspection date's change handler, without a display: on an asset's inspections form a
// first date is written at once, a later one asks whether to keep the current inspection in
// the history (the server makes the history, the record is refreshed), an earlier one is
// questioned first; a defect on API 4.4.3 asks whether to save the defect into its history.
// Run east and west of UTC.
#include "asset_form_test_support.h"

#include "custom_fields/condition_inspection_date_flow.h"

#include "form/date_inputs.h"
#include "meta/metadata/form_attribute.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/boolean_value.h"

#include "miravolt_software/api_v4/defect.pb.h"

#include <google/protobuf/empty.pb.h>

#include <gtest/gtest.h>

namespace {

using namespace custom_fields_testing;
using custom_fields::ConfirmationChoice;
using custom_fields::InspectionDateConfirmation;
using form::LocalDateTime;

// The tests pass noon UTC, which falls on the same calendar day in zones from twelve hours behind
// UTC to just under twelve hours ahead.
LocalDateTime day(const std::string &rfc3339)
{
    return LocalDateTime(at(rfc3339));
}

// Without a date the inspection itself stays, with its other fields. That is the starting point
// for a first date: there is an inspection, but no earlier day to compare the pick with.
miravolt_api::AssetEntity inspected(bool withDate = true)
{
    miravolt_api::AssetEntity entity;
    entity.mutable_record()->set_assetdescription("Inlet Pump 2");
    miravolt_api::InspectionRecord current = inspection();
    if (!withDate)
        current.clear_inspectiondate();
    *entity.mutable_inspection() = current;
    return entity;
}

// What the dialogs of a pick saw and did: the question's text, the confirmation's texts and
// whether a tap outside closes it; the answer and the choice the user makes.
struct Dialogs {
    bool answerYes = true;
    std::optional<ConfirmationChoice> choice = ConfirmationChoice::createNew;
    std::vector<QString> questions;
    std::vector<custom_fields::ConfirmationTexts> confirmations;
    std::vector<bool> dismissible;
    std::vector<ConfirmationChoice> preselected;

    // Both callbacks write into this object through the captured pointer, so it must stay where it
    // is, and alive, until the pick's task has ended. A copy made after this call would record
    // nothing.
    custom_fields::InspectionDateDialogs fake()
    {
        return {.askEarlier = [this](QString question) -> QCoro::Task<bool> {
                    questions.push_back(question);
                    co_return answerYes;
                },
                .confirm = [this](std::shared_ptr<InspectionDateConfirmation> confirmation) -> QCoro::Task<void> {
                    // Everything is noted before the user's answer is played, so the recorded
                    // choice is the one the dialog opens with and not the one made below.
                    confirmations.push_back(confirmation->texts());
                    dismissible.push_back(confirmation->dismissible());
                    preselected.push_back(confirmation->choice());
                    // None: "Cancel".
                    if (!choice) {
                        // Leaves without calling ok(), so neither the server nor the field may see
                        // anything of the pick.
                        confirmation->cancel();
                        co_return;
                    }
                    // The choice has to be made before ok(), since a confirmation that is busy
                    // ignores choose().
                    confirmation->choose(*choice);
                    // Awaited, so the pick's task ends only after the chosen action has, and the
                    // tests can check its effects straight away.
                    co_await InspectionDateConfirmation::ok(confirmation);
                }};
    }
};

// Tells three outcomes apart: no value when the field has no pending change, an empty timestamp
// when the change holds no message, and otherwise the pending date.
std::optional<google::protobuf::Timestamp> pendingDate(const meta::Record &record, const std::string &name)
{
    if (!record.hasChange(name))
        return std::nullopt;
    const meta::LooseValue value = record[name];
    const auto *message = std::get_if<meta::WireMessage>(&value);
    // An empty timestamp has 0 seconds, so a change that clears the date shows up as a wrong value
    // in the comparisons instead of passing for "nothing written".
    if (!message)
        return google::protobuf::Timestamp();
    // Casting to a reference throws if the message is of another type, so a wrong type fails the
    // test instead of being read as a date.
    return dynamic_cast<const google::protobuf::Timestamp &>(**message);
}

class ConditionInspectionDateFlowTest : public AssetFormTest {
protected:
    // Installing the poster returns the previous one, which is kept for the destructor. The poster
    // is shared beyond this fixture, and the lambda points at it, so leaving it installed would
    // let a later notification reach a destroyed object.
    ConditionInspectionDateFlowTest()
        : m_poster(meta::setNotificationPoster(
              [this](const meta::UnknownErrorNotification &notification) { notifications.push_back(notification); }))
    {
    }
    ~ConditionInspectionDateFlowTest() override { meta::setNotificationPoster(m_poster); }

    void pick(meta::FieldState &state, LocalDateTime picked, Dialogs &dialogs)
    {
        // Moves the starting point for callsSinceOpen(), so the calls made while loading the form
        // are not counted as the pick's.
        markCalls();
        testing_support::runTask(
            custom_fields::handleInspectionDatePick(state, QPointer<QObject>(&guard), std::move(picked), dialogs.fake()));
    }

    // The same field on another form of the asset.
    std::unique_ptr<meta::FieldState> onForm(meta::FieldState &state, const std::string &formId, LoadedForm &form)
    {
        const auto attribute = state.field().formAttribute();
        auto moved = std::make_shared<const meta::FormAttribute>(
            std::make_shared<const meta::AttrData>(attribute->fieldData()), formId, attribute->objectAttribute());
        // The state only refers to the form's controller and does not own it, so the returned
        // state must be gone before the form is.
        return std::make_unique<meta::FieldState>(meta::Field(moved), std::shared_ptr<meta::RecordController>(
                                                                          &form.controller(), [](auto *) {}));
    }

    QObject guard;
    // Declared before m_poster on purpose of order: members are built in this sequence, so the
    // list exists by the time the poster that fills it is installed.
    std::vector<meta::UnknownErrorNotification> notifications;

private:
    meta::NotificationPoster m_poster;
};

TEST_F(ConditionInspectionDateFlowTest, APickOnTheAssetsInspectionsForm)
{
    const std::string date = "Inspection.InspectionDate";
    const custom_fields::ConfirmationTexts defaults;
    struct Case {
        const char *name;
        bool currentDate;
        std::optional<std::string> picked;
        Dialogs dialogs;
        int questions;
        // The confirmation shown, and whether a tap outside closes it.
        std::optional<bool> dismissible;
        // What reaches the server and the field.
        bool history;
        std::optional<std::string> written;
    };
    // The current inspection is dated 2024-03-01, so April is later and February earlier. When the
    // history is made nothing is written to the field, as the new date comes back with the
    // refreshed record. The denied February pick stops after its one question: no confirmation, no
    // call, no change.
    const std::vector<Case> cases{
        {"a first date", false, "2024-04-01T12:00:00Z", {}, 0, std::nullopt, false, "2024-04-01T12:00:00Z"},
        {"a later date kept in the history", true, "2024-04-01T12:00:00Z", {}, 0, false, true, std::nullopt},
        {"a later date corrected", true, "2024-04-01T12:00:00Z", {.choice = ConfirmationChoice::changeDate}, 0, false,
         false, "2024-04-01T12:00:00Z"},
        {"a later date cancelled", true, "2024-04-01T12:00:00Z", {.choice = std::nullopt}, 0, false, false,
         std::nullopt},
        {"an earlier date confirmed", true, "2024-02-01T12:00:00Z", {}, 1, true, true, std::nullopt},
        {"an earlier date denied", true, "2024-02-01T12:00:00Z", {.answerYes = false}, 1, std::nullopt, false,
         std::nullopt},
        {"the same date", true, "2024-03-01T12:00:00Z", {}, 0, std::nullopt, false, std::nullopt},
        {"a cleared date", true, std::nullopt, {}, 0, std::nullopt, false, std::nullopt},
    };
    // Taken by value, because the pick records what it saw in the case's own dialogs while the
    // table is constant.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        const auto form = openAsset(4, inspected(c.currentDate), std::nullopt);
        meta::FieldState &state = form->state(date);
        // The rules in the table hold for this form only. If the field sat on another one, picks
        // would be dropped and the cases expecting no effect would pass for the wrong reason.
        ASSERT_EQ(state.field().formAttribute()->formId(), "inspection_form");
        // Queued only where a call is expected, so no reply is left over when the next case opens
        // its form.
        if (c.history)
            reply(google::protobuf::Empty());
        // A default LocalDateTime stands for a cleared date. It must raise no dialog and leave the
        // field alone.
        pick(state, c.picked ? day(*c.picked) : LocalDateTime(), c.dialogs);

        EXPECT_EQ(int(c.dialogs.questions.size()), c.questions);
        if (c.questions) {
            EXPECT_EQ(c.dialogs.questions[0], custom_fields::earlierInspectionDateQuestion);
        }
        // An assertion rather than an expectation, since the checks below read element 0.
        ASSERT_EQ(c.dialogs.confirmations.size(), c.dismissible ? 1u : 0u);
        if (c.dismissible) {
            EXPECT_EQ(c.dialogs.confirmations[0].message, defaults.message);
            EXPECT_EQ(c.dialogs.confirmations[0].createNewLabel, defaults.createNewLabel);
            EXPECT_EQ(c.dialogs.confirmations[0].changeDateLabel, defaults.changeDateLabel);
            // Only the confirmation that follows the question about an earlier date may be closed
            // by a tap outside. For a later date the user has to press one of the buttons.
            EXPECT_EQ(c.dialogs.dismissible[0], *c.dismissible);
            EXPECT_EQ(c.dialogs.preselected[0], ConfirmationChoice::createNew);
        }
        const auto sent = callsSinceOpen();
        ASSERT_EQ(sent.size(), c.history ? 1u : 0u);
        if (c.history) {
            EXPECT_TRUE(sent[0].path.endsWith("AssetService/CreateAssetConditionHistory"));
            const auto request = requestSinceOpen<miravolt_api::CreateNewConditionInspectionHistory>(0);
            EXPECT_EQ(request.assetobjectkey().objecttype(), miravolt_api::ObjectType_Asset);
            EXPECT_EQ(request.assetobjectkey().int32value(), 4);
            // Compared as an instant: the picked 12:00 UTC must arrive unshifted, whatever the
            // local time zone of the run.
            EXPECT_EQ(request.inspectiondate().seconds(), at(*c.picked).seconds());
        }
        EXPECT_EQ(form->controller().refreshes, c.history ? 1 : 0) << "the record shows the server's new state";
        const std::optional<google::protobuf::Timestamp> written = pendingDate(form->record(), date);
        // Checks both directions: a date that should have been written is missing, or one was
        // written that should not have been.
        ASSERT_EQ(written.has_value(), c.written.has_value());
        if (written) {
            EXPECT_EQ(written->seconds(), at(*c.written).seconds());
        }
        EXPECT_TRUE(notifications.empty());
    }
}

TEST_F(ConditionInspectionDateFlowTest, OnAnyOtherFormAPickChangesNothing)
{
    const auto form = openAsset(4, inspected(), std::nullopt);
    const auto elsewhere = onForm(form->state("Inspection.InspectionDate"), "asset_view", *form);
    Dialogs dialogs;
    pick(*elsewhere, day("2024-04-01T12:00:00Z"), dialogs);
    EXPECT_TRUE(dialogs.confirmations.empty());
    EXPECT_TRUE(callsSinceOpen().empty());
    EXPECT_FALSE(form->record().hasChange("Inspection.InspectionDate"));
    // The last argument is set against the form in both checks: true does not save a pick on
    // "asset_view", and false does not drop one on "inspection_form". For an asset the form
    // decides.
    EXPECT_TRUE(custom_fields::inspectionDatePicksDropped(miravolt_api::ObjectType_Asset, "asset_view", true));
    EXPECT_FALSE(custom_fields::inspectionDatePicksDropped(miravolt_api::ObjectType_Asset, "inspection_form", false));
}

TEST_F(ConditionInspectionDateFlowTest, ARefusedHistoryIsReportedAndTheRecordRefreshedAllTheSame)
{
    const auto form = openAsset(4, inspected(), std::nullopt);
    // Queued before the pick, so the call that creates the history is the one refused.
    fail(api::StatusCode::PermissionDenied, QStringLiteral("The asset is locked"));
    Dialogs dialogs;
    pick(form->state("Inspection.InspectionDate"), day("2024-04-01T12:00:00Z"), dialogs);
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_NE(notifications[0].error->toString().find("The asset is locked"), std::string::npos);
    // The refresh follows the call whether or not it succeeded, so the form goes back to what the
    // server holds instead of keeping the refused pick.
    EXPECT_EQ(form->controller().refreshes, 1);
}

TEST_F(ConditionInspectionDateFlowTest, OkWhileBusyOrClosedDoesNothingMore)
{
    const auto form = openAsset(4, inspected(), std::nullopt);
    meta::FieldState &state = form->state("Inspection.InspectionDate");
    // The first press waits for its action: the second comes while it runs.
    meta::Completion<> answered;
    int runs = 0;
    InspectionDateConfirmation::Options slow;
    slow.onCreateNew = [&]() -> QCoro::Task<void> {
        ++runs;
        co_await answered;
    };
    auto waiting = std::make_shared<InspectionDateConfirmation>(state, QPointer<QObject>(&guard),
                                                                day("2024-04-01T12:00:00Z"), slow);
    int closed = 0;
    // Counts the closings: one press that works and one that is ignored must still close the
    // dialog exactly once.
    QObject::connect(waiting.get(), &InspectionDateConfirmation::done, [&] { ++closed; });
    // Called without waiting for its end, which comes only with answered.complete() below; waiting
    // here would block the test for good. The call runs up to the action's co_await, so the
    // confirmation is already busy on the next line.
    InspectionDateConfirmation::ok(waiting);
    EXPECT_TRUE(waiting->busy());
    InspectionDateConfirmation::ok(waiting);
    waiting->choose(ConfirmationChoice::changeDate);
    waiting->cancel();
    EXPECT_EQ(waiting->choice(), ConfirmationChoice::createNew) << "the choices are disabled while busy";
    EXPECT_FALSE(waiting->finished()) << "and so is Cancel";
    // Only now can the first press finish. One run and one closing show that the second press was
    // dropped and not merely put off.
    answered.complete();
    testing_support::processPendingEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(closed, 1);

    // Once closed, Ok sends nothing.
    auto confirmation = std::make_shared<InspectionDateConfirmation>(state, QPointer<QObject>(&guard),
                                                                     day("2024-04-01T12:00:00Z"),
                                                                     InspectionDateConfirmation::Options{});
    // With empty options the confirmation uses its own action, which calls the server. One reply
    // is enough, because the second ok() must find the confirmation closed and send nothing.
    reply(google::protobuf::Empty());
    markCalls();
    testing_support::runTask(InspectionDateConfirmation::ok(confirmation));
    testing_support::runTask(InspectionDateConfirmation::ok(confirmation));
    EXPECT_EQ(callsSinceOpen().size(), 1u);
}

class DefectInspectionDateTest : public ConditionInspectionDateFlowTest {
protected:
    // The replies are queued before the form is opened: the defect, its attribute field names, and
    // then empty attribute sets and code lists. Its inspection is the same as the asset's, so the
    // dates compare alike in both suites.
    std::unique_ptr<LoadedForm> openDefect()
    {
        miravolt_api::DefectEntity entity;
        entity.set_defectid(1);
        entity.set_assetid(4);
        entity.mutable_record()->set_defectdescription("Bearing noise on drive end");
        *entity.mutable_record()->mutable_inspection() = inspection();
        reply(entity);
        // Defects have attribute sets too; this one has none.
        miravolt_api::GetAttributeSetFieldNamesResponse names;
        auto *columns = names.add_fieldnames();
        columns->set_objecttype(miravolt_api::ObjectType_Defect);
        columns->add_fieldnames("Attribute1");
        reply(names);
        reply(miravolt_api::AttributeSetsResult());
        reply(miravolt_api::GetCodeListsResult());
        return openLoaded(objectKey(miravolt_api::ObjectType_Defect, 1));
    }
};

TEST_F(DefectInspectionDateTest, From443AnyPickAsksToSaveTheDefectIntoItsHistory)
{
    const std::string date = "Inspection.InspectionDate";
    // The date is written with either choice. The choice only decides whether CreateNewInspection
    // is set along with it.
    for (const ConfirmationChoice choice : {ConfirmationChoice::createNew, ConfirmationChoice::changeDate}) {
        const auto form = openDefect();
        Dialogs dialogs{.choice = choice};
        // An earlier date too: the defect's question comes at once.
        pick(form->state(date), day("2024-02-01T12:00:00Z"), dialogs);
        EXPECT_TRUE(dialogs.questions.empty());
        ASSERT_EQ(dialogs.confirmations.size(), 1u);
        EXPECT_EQ(dialogs.confirmations[0].message, "Do you want to save the current Defect into the Defect History?");
        EXPECT_EQ(dialogs.confirmations[0].createNewLabel,
                  "Yes, save to Defect History and create a new Inspection for this Defect");
        EXPECT_EQ(dialogs.confirmations[0].changeDateLabel, "No, just change the date of the current Inspection");
        // The user has to answer with a button here as well, although the picked day, 2024-02-01,
        // lies before the current one.
        EXPECT_FALSE(dialogs.dismissible[0]);
        EXPECT_TRUE(callsSinceOpen().empty()) << "the defect's history is made when it is saved";
        const std::optional<google::protobuf::Timestamp> written = pendingDate(form->record(), date);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->seconds(), at("2024-02-01T12:00:00Z").seconds());
        const meta::LooseValue again = form->record()["CreateNewInspection"];
        if (choice == ConfirmationChoice::createNew) {
            // Asserted before the value is read, because std::get throws when the field does not
            // hold a bool.
            ASSERT_TRUE(form->record().hasChange("CreateNewInspection"));
            EXPECT_EQ(std::get<bool>(again), true);
        } else {
            EXPECT_FALSE(form->record().hasChange("CreateNewInspection"));
        }
    }

    // Below 4.4.3 a defect follows the asset's rules: its form is no inspections form.
    connect("4.4.2");
    const auto form = openDefect();
    // Makes sure that the dropped pick below is due to the form: with this id the asset's
    // confirmation would have come up instead.
    EXPECT_NE(form->state(date).field().formAttribute()->formId(), "inspection_form");
    Dialogs dialogs;
    pick(form->state(date), day("2024-04-01T12:00:00Z"), dialogs);
    EXPECT_TRUE(dialogs.confirmations.empty());
    EXPECT_FALSE(form->record().hasChange(date));
}

TEST_F(DefectInspectionDateTest, OnlyAnAssetKeepsAConditionHistory)
{
    // A defect that reached the asset's confirmation (no shipped form puts it there): no call.
    connect("4.4.2");
    const auto form = openDefect();
    // Puts the defect's field on the asset's form id, the only way here to get a defect as far as
    // the asset's confirmation.
    const auto onInspections = onForm(form->state("Inspection.InspectionDate"), "inspection_form", *form);
    Dialogs dialogs;
    pick(*onInspections, day("2024-04-01T12:00:00Z"), dialogs);
    ASSERT_EQ(dialogs.confirmations.size(), 1u);
    EXPECT_TRUE(callsSinceOpen().empty());
    // The default choice asks for a new history record, which a defect cannot have. The user is
    // told through a notification instead of the choice being ignored in silence.
    ASSERT_EQ(notifications.size(), 1u);
    // Nothing was sent, so there is no new state to fetch. This differs from a call the server
    // refuses, after which the record is refreshed.
    EXPECT_EQ(form->controller().refreshes, 0);
}

} // namespace
