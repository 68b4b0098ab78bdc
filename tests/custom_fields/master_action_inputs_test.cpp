// The master action inputs: the standard master action with its "<none>" tile, the choice of
// the asset a master action is raised against, and the mark-as-completed box of a master
// action's completion.
#include "custom_fields_test_support.h"

#include "custom_fields/master_action_inputs.h"
#include "custom_fields/master_action_rules.h"

#include "form/boolean_inputs.h"
#include "form/object_inputs.h"
#include "meta/metadata/form_attribute.h"
#include "meta/values/key_value.h"
#include "query/named_queries.h"
#include "record/header_service.h"
#include "support/fake_clock.h"
#include "support/test_record_state.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace master_action_inputs_test {

using namespace custom_fields_testing;
using namespace custom_fields;
using namespace miravolt_api;

// One field over a record holding `fields`, under `key`, whose updates the controller takes.
struct OneField {
    // Builds the whole chain a field needs without a form or a server: a record, the fake
    // controller holding it, the feed over that controller, and the field itself. The record goes
    // into the controller first, so the feed and the field start from its values.
    OneField(const std::string &path, ValueType type, meta::RecordFieldMap fields, meta::RecordKey key,
             std::optional<std::string> foreignTable = std::nullopt)
        : controller(std::make_shared<testing_support::FakeRecordController>())
    {
        auto state = std::make_shared<testing_support::TestRecordState>();
        state->record = meta::Record(std::move(key), std::make_shared<const meta::RecordValue>(std::move(fields), ""),
                                     meta::Revision());
        controller->state = std::move(state);
        feed = std::make_unique<testing_support::ScopedRecordStateFeed>(controller);
        // The foreign column and table are set together or not at all: with a table the column is
        // "StdActionID", without one both stay empty. The path also serves as the attribute's
        // other name, so a test looks its value up under the same text.
        fieldState = std::make_unique<meta::FieldState>(
            meta::Field(meta::FormAttribute::makeInline(
                path, type, path,
                {.foreignColumn = foreignTable ? std::optional<std::string>("StdActionID") : std::nullopt,
                 .foreignTable = foreignTable,
                 .objectType = ObjectType_Action})),
            controller);
    }
    // Reads through the controller at each call, so it returns the value after the updates taken
    // so far and not a copy from when the field was built.
    meta::LooseValue current(const std::string &name) const { return controller->state->objectRecord()[name]; }

    // Declared first and so destroyed last: the feed and the field state are both built on this
    // controller and go before it.
    std::shared_ptr<testing_support::FakeRecordController> controller;
    std::unique_ptr<testing_support::ScopedRecordStateFeed> feed;
    std::unique_ptr<meta::FieldState> fieldState;
};

// The first key holds the list "[7, 8]", the second the selection. The lists differ so that a test
// can tell which key was read. Without a selection there is no second key at all, rather than one
// with an empty text.
meta::RecordKey masterKey(std::optional<std::string> selection = "[2, 4]")
{
    ObjectKey second;
    second.set_objecttype(ObjectType_Action);
    if (selection)
        second.set_stringvalue(*selection);
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Action, {.stringValue = "[7, 8]"}),
                           selection ? std::optional<ObjectKey>(second) : std::nullopt);
}

// Without a value the field is still in the record but holds an empty integer. That differs from
// 0, which is what "Other" writes before an asset is picked.
OneField assetField(std::optional<std::int64_t> value = std::nullopt)
{
    meta::RecordFieldMap fields{{"MasterActionAssetID", integer(0)}};
    if (value)
        fields = meta::RecordFieldMap{{"MasterActionAssetID", integer(*value)}};
    else
        fields = meta::RecordFieldMap{{"MasterActionAssetID", std::make_shared<const meta::IntegerValue>(std::nullopt)}};
    return OneField("MasterActionAssetID", ValueType_Int32, std::move(fields), masterKey());
}

// Gives no number for an empty field or a value of another type, so a comparison with 0 fails on a
// field that was never written.
std::optional<std::int64_t> intOf(const meta::LooseValue &value)
{
    const auto *number = std::get_if<std::int64_t>(&value);
    return number ? std::optional<std::int64_t>(*number) : std::nullopt;
}

// A common-parent loader answering `answer` (0 stands for a failed call), counting its calls.
struct CommonParent {
    // The loader keeps a pointer to this object, which therefore has to outlive the view state it
    // is given to. The coroutine awaits nothing, so it has finished by the time the call returns
    // and a test can check the result on its next line.
    CommonParentLoader loader()
    {
        return [this](std::vector<std::int64_t> ids) -> QCoro::Task<CommonParentAnswer> {
            asked.push_back(ids);
            if (answer == 0)
                co_return CommonParentAnswer{.failure = QStringLiteral("The server is unavailable")};
            co_return CommonParentAnswer{.id = answer};
        };
    }
    // Left at its default, every call fails, which is why the failure tests build this struct
    // without an answer.
    std::int32_t answer = 0;
    // One entry for each call, holding the ids as passed. This shows both how often the loader ran
    // and what it was asked for.
    std::vector<std::vector<std::int64_t>> asked;
};

// Reduces the options to their values and keeps their order, so a comparison also checks the order
// in which the tiles are offered.
std::vector<RadioOptionValue> offered(const SelectionMethodViewState &state)
{
    std::vector<RadioOptionValue> out;
    for (const SelectionMethodOption &option : state.options())
        out.push_back(option.value);
    return out;
}

TEST(MasterActionRulesTest, TheSelectedIdsComeFromTheSecondKeyWhenItHoldsAListElseFromTheFirst)
{
    // Both keys hold a list here, and the second key's "[2, 4]" wins over the first key's "[7,
    // 8]". The next check drops the second key and gets 7 and 8.
    EXPECT_EQ(selectedActionIds(masterKey()), (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(selectedActionIds(masterKey(std::nullopt)), (std::vector<std::int64_t>{7, 8}));
}

TEST(MasterActionRulesTest, ACommonParentWithoutADefaultIsChosenOnceAndWritten)
{
    OneField form = assetField();
    CommonParent parent{.answer = 812};
    SelectionMethodViewState state(*form.fieldState, {2, 4}, std::nullopt, parent.loader());
    // An empty field and no default leave nothing to choose before the load.
    EXPECT_EQ(state.radioValue(), RadioOptionValue::None);
    state.loadCommonParent();
    // A repeated load must neither ask again nor choose again; the count of calls below would show
    // a second request.
    state.loadCommonParent();
    EXPECT_EQ(parent.asked, (std::vector<std::vector<std::int64_t>>{{2, 4}})) << "one call for one set of ids";
    EXPECT_EQ(offered(state), (std::vector<RadioOptionValue>{RadioOptionValue::Common, RadioOptionValue::Other}));
    EXPECT_EQ(state.radioValue(), RadioOptionValue::Common);
    EXPECT_EQ(intOf(form.current("MasterActionAssetID")), 812);

    // "Other" before a pick writes 0, a picked asset its id.
    state.choose(RadioOptionValue::Other);
    EXPECT_EQ(intOf(form.current("MasterActionAssetID")), 0);
    // The picked asset's id replaces the 0 written just before, while the chosen option stays
    // "Other".
    state.chooseOther(meta::objectKeyFor(ObjectType_Asset, {.id = 9}));
    EXPECT_EQ(intOf(form.current("MasterActionAssetID")), 9);
    EXPECT_EQ(state.radioValue(), RadioOptionValue::Other);
}

TEST(MasterActionRulesTest, ADefaultAssetIsOfferedFirstAndAFormHoldingItShowsItChosen)
{
    OneField form = assetField(5);
    CommonParent parent{.answer = 812};
    // The field's 5 equals the default asset passed here, so the choice is read from the value and
    // no load is needed for it.
    SelectionMethodViewState state(*form.fieldState, {2, 4}, 5, parent.loader());
    EXPECT_EQ(state.radioValue(), RadioOptionValue::Default) << "the field holds the default";
    // The load moves the choice from the default to the common parent although the field already
    // held a value. Choosing the default afterwards has to write 5 again.
    state.loadCommonParent();
    EXPECT_EQ(offered(state), (std::vector<RadioOptionValue>{RadioOptionValue::Default, RadioOptionValue::Common,
                                                             RadioOptionValue::Other}));
    EXPECT_EQ(state.radioValue(), RadioOptionValue::Common) << "the common parent is chosen at first";
    state.choose(RadioOptionValue::Default);
    EXPECT_EQ(intOf(form.current("MasterActionAssetID")), 5);
    EXPECT_EQ(state.radioValue(), RadioOptionValue::Default);
}

TEST(MasterActionRulesTest, AFailedCommonParentCallOffersNoCommonParentAndWritesNothing)
{
    // The field starts with a value, so a failed load that cleared it or wrote 0 would be noticed.
    OneField form = assetField(5);
    CommonParent failing;
    SelectionMethodViewState state(*form.fieldState, {2, 4}, std::nullopt, failing.loader());
    state.loadCommonParent();
    EXPECT_EQ(offered(state), (std::vector<RadioOptionValue>{RadioOptionValue::Other}));
    EXPECT_EQ(intOf(form.current("MasterActionAssetID")), 5);
    // The value alone would look the same if 5 had been written back, so the record's changes are
    // checked as well.
    EXPECT_TRUE(form.controller->state->objectRecord().changes().empty());
    EXPECT_EQ(state.failure(), QStringLiteral("The server is unavailable"));
}

TEST(MasterActionRulesTest, CheckingMarksEverySubActionAndUncheckingOnlyTheMaster)
{
    const std::string master = "Command.CompletionOptions.MarkAsCompleted";
    // Builds the indexed path of a sub-action's box: 1 gives
    // "Command.SubActionCompletionOptions[1].MarkAsCompleted".
    const auto sub = [](int i) { return "Command.SubActionCompletionOptions[" + std::to_string(i) + "].MarkAsCompleted"; };
    // Sub-action 1 also has a notes field, which shares the start of the path with the boxes but
    // holds text. The record thus offers the view a sub-action field that is not a box.
    OneField form(master, ValueType_Boolean,
                  meta::RecordFieldMap{{master, flag(false)}, {sub(0), flag(false)}, {sub(1), flag(false)},
                                       {"Command.SubActionCompletionOptions[1].CompletionNotes", text("")}},
                  masterKey());
    MasterActionCompletionView view(*form.fieldState);
    // Counted after the view is built, so that only the updates of the change itself are measured.
    // The master and both sub-actions have to arrive in a single update, not in three.
    const std::size_t before = form.feed->dispatched.size();
    view.changeMarkAsCompletedValue(true);
    ASSERT_EQ(form.feed->dispatched.size(), before + 1) << "one update";
    // std::get throws if the value is not a bool, so this also fails when a box was written with
    // another type.
    for (const std::string &name : {master, sub(0), sub(1)})
        EXPECT_EQ(std::get<bool>(form.current(name)), true) << name;
    // All three boxes are checked by now, so a change that also reached the sub-actions would show
    // in the two checks at the end.
    view.changeMarkAsCompletedValue(false);
    EXPECT_EQ(std::get<bool>(form.current(master)), false);
    EXPECT_EQ(std::get<bool>(form.current(sub(0))), true) << "unchecking leaves the sub-actions";
    EXPECT_EQ(std::get<bool>(form.current(sub(1))), true);
}

TEST(MasterActionRulesTest, TheCheckBoxGoesThroughTheChangeHandler)
{
    const std::string master = "Command.CompletionOptions.MarkAsCompleted";
    const std::string sub0 = "Command.SubActionCompletionOptions[0].MarkAsCompleted";
    OneField form(master, ValueType_Boolean, meta::RecordFieldMap{{master, flag(false)}, {sub0, flag(false)}}, masterKey());
    MasterActionCompletionView view(*form.fieldState);
    // Works on the input inside the view instead of calling the handler. The input's own field is
    // the master's, so the sub-action turning true shows that the change went through the view's
    // handler.
    auto *box = view.findChild<form::BooleanInput *>();
    ASSERT_NE(box, nullptr);
    // Pending events run before the box is set and again after it, so that work queued by building
    // the view is done first and the checks see the result of the change.
    testing_support::processPendingEvents();
    box->model().setChecked(true);
    testing_support::processPendingEvents();
    EXPECT_EQ(std::get<bool>(form.current(master)), true);
    EXPECT_EQ(std::get<bool>(form.current(sub0)), true);
}

class MasterActionInputsTest : public CustomFieldsTest {
protected:
    Window window{QSize(600, 500)};
};

TEST_F(MasterActionInputsTest, TheStandardMasterActionShowsNoneForAnEmptyFieldAndOffersTheNoneTile)
{
    OneField form("StdMasterActionID", ValueType_ObjectKey,
                  meta::RecordFieldMap{{"StdMasterActionID", std::make_shared<const meta::KeyValue>()}}, masterKey(),
                  "tblStdAction");
    EXPECT_TRUE(showsAdhocMasterAction(*form.fieldState));
    std::optional<form::ObjectSelectorRequest> asked;
    std::optional<ObjectKey> answer = record::adHocObjectKey();
    // setObjectSelector returns the selector it replaces, which the last line puts back: this one
    // refers to local variables of the test. It records the request and answers at once with
    // whatever `answer` holds.
    const form::ObjectSelector previous =
        form::setObjectSelector([&](form::ObjectSelectorRequest request) -> QCoro::Task<std::optional<ObjectKey>> {
            asked = request;
            const std::optional<ObjectKey> chosen = answer;
            co_return chosen;
        });
    auto *input = new StdMasterActionInput(*form.fieldState);
    window.show(input);

    // Focus on the innermost input is what opens the selector; no click is needed. The request and
    // the written value are checked once the events have run.
    input->input()->input()->setFocus();
    testing_support::processPendingEvents();
    ASSERT_TRUE(asked.has_value());
    ASSERT_TRUE(asked->adhocTile.has_value());
    EXPECT_EQ(asked->adhocTile->title, "<none>");
    // The tile starts selected because the field is empty, which stands for the ad hoc action.
    EXPECT_TRUE(asked->adhocTile->initiallySelected);
    EXPECT_EQ(asked->adhocTile->key.int32value(), -1);
    EXPECT_EQ(asked->query.toString(), query::stdMasterActionContextQuery().toString());
    // Choosing "<none>" writes the ad hoc key.
    const auto *written = dynamic_cast<const meta::KeyValue *>(form.fieldState->currentValue().get());
    ASSERT_TRUE(written && written->value());
    // The ad hoc key is of type Action with the id -1, whereas a chosen standard action below is
    // of type StandardAction.
    EXPECT_EQ(written->value()->objecttype(), ObjectType_Action);
    EXPECT_EQ(written->value()->int32value(), -1);
    EXPECT_TRUE(showsAdhocMasterAction(*form.fieldState));

    // Choosing a standard action writes its key, and the next selector starts without "<none>".
    answer = meta::objectKeyFor(ObjectType_StandardAction, {.id = 2});
    // Focus first moves to the outer widget, since a widget that already has the focus gets no new
    // focus event and the selector would not open a second time.
    input->setFocus();
    input->input()->input()->setFocus();
    testing_support::processPendingEvents();
    written = dynamic_cast<const meta::KeyValue *>(form.fieldState->currentValue().get());
    ASSERT_TRUE(written && written->value());
    EXPECT_EQ(written->value()->objecttype(), ObjectType_StandardAction);
    EXPECT_EQ(written->value()->int32value(), 2);
    EXPECT_FALSE(showsAdhocMasterAction(*form.fieldState));
    form::setObjectSelector(previous);
}

TEST_F(MasterActionInputsTest, TheSelectionMethodShowsItsOptionsOpensTheAssetAndCrossFadesTheDetail)
{
    // The fade is stepped with this clock, so the test sets the exact moment at which it looks and
    // does not wait.
    testing_support::FakeClock clock;
    OneField form = assetField();
    CommonParent parent{.answer = 812};
    std::vector<int> viewed;
    auto *view = new SelectionMethodView(
        *form.fieldState, new SelectionMethodViewState(*form.fieldState, {2, 4}, 5, parent.loader()),
        [&viewed](QWidget *, int id) { viewed.push_back(id); });
    window.show(view);
    QStringList titles;
    // The test never starts the load itself: building and showing the view has to do it. A star
    // marks the checked tile, so one list checks titles, order and choice together.
    for (QRadioButton *radio : view->findChildren<QRadioButton *>("RadioTileButton"))
        titles << radio->text() + (radio->isChecked() ? "*" : "");
    EXPECT_EQ(titles, (QStringList{"Default Master Action Asset", "Common Parent*", "Other"}));
    view->grab().save(QStringLiteral("selection_method_view.png"));

    // "View" of the common parent opens asset 812.
    QList<QToolButton *> menus = view->findChildren<QToolButton *>("RadioTileMenu");
    ASSERT_EQ(menus.size(), 2) << "Other has no menu";
    ASSERT_EQ(menus[1]->menu()->actions().size(), 1);
    EXPECT_EQ(menus[1]->menu()->actions()[0]->text(), "View");
    // The menus follow the order of the tiles, so index 1 is the common parent. The callback must
    // get its id, 812, and not the default's 5.
    menus[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(viewed, (std::vector<int>{812}));

    // Choosing "Other": its detail fades in over 300 ms while the common parent's fades out.
    AnimatedRadioGroup *group = view->group();
    view->findChildren<QRadioButton *>("RadioTileButton")[2]->click();
    testing_support::processPendingEvents();
    EXPECT_EQ(intOf(form.current("MasterActionAssetID")), 0);
    ASSERT_EQ(view->group(), group) << "the same options: the group stays and animates";
    QWidget *other = group->detail(2);
    QWidget *common = group->detail(1);
    ASSERT_TRUE(other && common);
    // The cast is unchecked: a detail must carry an opacity effect when this is called.
    const auto opacity = [](QWidget *detail) {
        return static_cast<QGraphicsOpacityEffect *>(detail->graphicsEffect())->opacity();
    };
    EXPECT_TRUE(other->isVisible());
    EXPECT_LT(opacity(other), 0.5);
    // 150 of 300 ms is inside the fade, so the opacity only has to lie strictly between 0 and 1,
    // whatever the curve. Another 200 ms makes 350, past the end, where it must be exactly 1.
    clock.advance(meta::Duration(150));
    EXPECT_GT(opacity(other), 0.0);
    EXPECT_LT(opacity(other), 1.0);
    clock.advance(meta::Duration(200));
    EXPECT_DOUBLE_EQ(opacity(other), 1.0);
    // A faded-out detail is hidden and not just transparent.
    EXPECT_FALSE(common->isVisible());
}

TEST_F(MasterActionInputsTest, AFailedCommonParentCallSaysSoBesideTheOptionsLeft)
{
    OneField form = assetField();
    CommonParent failing;
    auto *view = new SelectionMethodView(*form.fieldState,
                                         new SelectionMethodViewState(*form.fieldState, {2, 4}, std::nullopt, failing.loader()),
                                         [](QWidget *, int) {});
    window.show(view);
    auto *failure = view->findChild<QLabel *>("SelectionMethodFailure");
    ASSERT_NE(failure, nullptr);
    // A label inside a window that was never shown would not count as visible, hence the show
    // above.
    EXPECT_TRUE(failure->isVisible());
    EXPECT_TRUE(failure->text().contains("The server is unavailable"));
    // With no default asset and no common parent, "Other" is the one choice left, and the failure
    // must not remove it.
    EXPECT_EQ(view->findChildren<QRadioButton *>("RadioTileButton").size(), 1) << "only \"Other\"";
}

} // namespace master_action_inputs_test
