// The enumeration, code and code-list inputs and the look-up displays against the fixture
// server: what each shows for the demo lists and enumerations, what it writes, the cached
// members shared for an hour, the offline store, the asset context of action types, the
// code browser and the pre-edit check.
#include "form/code_inputs.h"
#include "form/display_fields.h"
#include "form/enumeration_inputs.h"
#include "form/field_write.h"
#include "form/pre_edit_check.h"

#include "api/session/session_dependencies.h"
#include "form_fixture.h"
#include "input_window.h"
#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "meta/records/change.h"
#include "meta/runtime/provider.h"
#include "meta/values/code_list_value.h"
#include "meta/values/code_value.h"
#include "meta/values/enumeration_value.h"
#include "meta/values/key_value.h"
#include "support/fake_clock.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/display/loadable_text_field.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace form;
using testing_support::FixtureServer;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::waitFor;

// Builds an object key from a type and a numeric id. The tests also pass id 0, which stands for a
// root or for no object: a display given such a key reads as unset, and a hierarchy treats it as
// its top.
miravolt_api::ObjectKey lookupObjectKey(miravolt_api::ObjectType type, int id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(id);
    return key;
}

// Wraps an asset key as a record value, so that it can stand under "AssetID" in setRecord(). The
// action type tests use it to choose which asset header the flags are read from.
meta::ValuePtr assetValue(int id)
{
    return std::make_shared<const meta::KeyValue>(
        std::make_shared<const miravolt_api::ObjectKey>(lookupObjectKey(miravolt_api::ObjectType_Asset, id)));
}

// Joins the form record of FormFixture with a real window, so a test can set record values, show
// an input over them and read back what the input wrote. The server is shared between tests, while
// the session, the store of future values and the code service are made anew for each test.
class LookupInputsTest : public testing_support::FormFixture, public testing_support::InputWindow {
protected:
    LookupInputsTest()
    {
        // The fixture server is one shared object, so its journal has to start afresh here.
        // Several tests expect absolute call counts such as 1 or 2, which calls from an earlier
        // test would upset.
        server.reset();
        // The service is attached to the window because show() places each widget in the window's
        // layout, which makes the window its parent.
        meta::provide(&window, &codes);
    }
    ~LookupInputsTest() override
    {
        // Both setters replace a setting that lives outside the fixture, so the next test would
        // otherwise inherit a refusing check or a browser whose lambda holds a pointer to this
        // destroyed object. A test that installed neither hands over the default-constructed
        // members.
        setPreEditCheck(previousCheck);
        setCodeBrowser(previousBrowser);
    }

    // Makes the field state of a custom asset attribute. The path doubles as the caption, which is
    // why the browser request and the tooltip later read "Condition". The parameter names the
    // enumeration or code list, and parameterType says which of the two it is; a mismatch with the
    // data type leaves the input empty.
    std::shared_ptr<meta::FieldState> lookupField(const std::string &path, const std::string &dataType,
                                                  const std::string &parameter, const std::string &parameterType,
                                                  bool readOnly = false)
    {
        return fieldState(testing_support::formField(
            testing_support::customAssetAttribute({.path = path,
                                                   .dataType = dataType,
                                                   .parameter = parameter,
                                                   .parameterType = parameterType,
                                                   .caption = path}),
            {.readOnly = readOnly}));
    }
    // The path stays "ActionType" whatever enumeration is named, so a record value set under
    // "ActionType" also feeds a field whose members come from CostType.
    std::shared_ptr<meta::FieldState> enumerationField(const std::string &parameter, bool readOnly = false)
    {
        return lookupField("ActionType", "Enumeration", parameter, "EnumerationValue", readOnly);
    }

    // Counts the journal entries of one "Service/Method" name. The count is a running total within
    // the test, so a test that needs a difference takes the number before and compares it
    // afterwards.
    int calls(const char *method) { return int(server.journal(QString::fromLatin1(method)).size()); }
    static int describeCalls(FixtureServer &server)
    {
        return int(server.journal(QStringLiteral("KnowledgeBaseService/DescribeEnumeration")).size());
    }
    // Returns the widget with its own type, so it can be made and shown in one expression. The
    // window becomes its parent and deletes it, and show() has already run the pending events once
    // by the time the pointer comes back.
    template <typename Widget>
    Widget *shown(Widget *widget)
    {
        show(widget);
        return widget;
    }
    // The value the controller's record holds for the field now.
    std::optional<std::int64_t> written(const meta::FieldState &field)
    {
        // Enumeration, code and code-list values all pass this cast, so the number alone does not
        // tell which kind was written; tests that care add a dynamic_cast of their own. An empty
        // result means either a value of another kind or one without a number.
        const auto *value = dynamic_cast<const meta::IntegerValue *>(field.getCurrentValue().get());
        return value ? value->value() : std::nullopt;
    }
    // Answers every browser visit with `next`, counting the visits.
    void installBrowser(std::optional<miravolt_api::CodeListItem> next)
    {
        browserAnswer = std::move(next);
        // The lambda reads browserAnswer at the time of each visit and not at installation, so a
        // test can change the answer between visits by assigning the member. The request is
        // recorded before the answer is given, so cancelled visits are counted too.
        previousBrowser = setCodeBrowser([this](CodeBrowserRequest request) -> QCoro::Task<std::optional<miravolt_api::CodeListItem>> {
            browserRequests.push_back(request);
            co_return browserAnswer;
        });
    }
    void refuseEdits()
    {
        // The check that was in force is kept for the destructor, and for tests that lift the
        // refusal halfway. Call this once per test: a second call would store the refusing check
        // itself as the previous one.
        previousCheck = setPreEditCheck([](QObject *, meta::FieldState &) -> QCoro::Task<bool> { co_return false; });
    }

    FixtureServer &server = FixtureServer::shared();
    // Members are initialised in the order of their declaration, so the server reference has to
    // stand above the session that is built from it.
    testing_support::FixtureSession session{server};
    // Loaded members and code lists are kept in this store. With a store for each test, a list
    // loaded by one test is not found ready by the next, and the expected request counts hold in
    // any order of tests.
    meta::ScopedFutureValueStore futures;
    record::CodeFieldService codes;
    PreEditCheck previousCheck;
    CodeBrowser previousBrowser;
    std::optional<miravolt_api::CodeListItem> browserAnswer;
    std::vector<CodeBrowserRequest> browserRequests;
};

// Enumerations.

TEST_F(LookupInputsTest, FieldsNamingNoEnumerationShowAnEmptyBox)
{
    // Four ways to name no enumeration: a parameter of the wrong type, an empty name, an unknown
    // name, and a name that already carries the "EnumerationType_" prefix. The last one fails
    // because the field gives the bare name "ActionType" and the prefix is put on when it is
    // resolved.
    for (const auto &field : {lookupField("Kind", "Enumeration", "ActionType", "CodeListName"),
                              enumerationField(""), enumerationField("NoSuchType"),
                              enumerationField("EnumerationType_ActionType")}) {
        auto *input = shown(new EnumerationInput(*field));
        EXPECT_FALSE(input->dropdown());
        EXPECT_EQ(input->height(), 25);
    }
    // Lets any request that was queued go out first; otherwise the count of 0 could hold merely
    // because nothing had been sent yet.
    processPendingEvents();
    EXPECT_EQ(describeCalls(server), 0);
}

TEST_F(LookupInputsTest, KeylessInputsOfOneTypeShareTheMembersForAnHour)
{
    // The clock moves only when told to, so the hour can be crossed exactly, without real waiting.
    testing_support::FakeClock clock(QDateTime::currentDateTimeUtc());
    const auto field = enumerationField("ActionType");
    auto *first = shown(new EnumerationInput(*field));
    auto *second = shown(new EnumerationInput(*field));
    EXPECT_FALSE(first->dropdown()->comboBox()->isEnabled()) << "disabled until loaded";
    // Both inputs have to finish before the count is read: the second one must be served by the
    // load of the first, so a single request stands for two drop-downs.
    waitFor([&] { return first->dropdown()->loaded() && second->dropdown()->loaded(); });
    EXPECT_EQ(describeCalls(server), 1);
    EXPECT_TRUE(first->dropdown()->comboBox()->isEnabled());
    EXPECT_EQ(enumerationDescriptionValue(miravolt_api::EnumerationType_ActionType, {}).currentState()->value()->values_size(),
              13);
    const QJsonObject request = server.journal(QStringLiteral("KnowledgeBaseService/DescribeEnumeration"))[0]
                                    .toObject()[QStringLiteral("request")]
                                    .toObject();
    EXPECT_EQ(request[QStringLiteral("EnumerationTypeNames")].toArray()[0].toString(), "EnumerationType_ActionType");

    // The third argument gives this input a key. Although the same enumeration is already cached
    // for the inputs without a key, the keyed one makes its own request, taking the count from 1
    // to 2.
    auto *keyed = shown(new EnumerationInput(*field, {}, std::string("row1")));
    waitFor([&] { return keyed->dropdown()->loaded(); });
    EXPECT_EQ(describeCalls(server), 2) << "a key is a cache of its own";

    // One second short of the hour the members still count as fresh, so the new input is loaded
    // after one pass of events and the count stays at 2.
    clock.advance(std::chrono::seconds(3599));
    auto *fresh = shown(new EnumerationInput(*field));
    processPendingEvents();
    EXPECT_TRUE(fresh->dropdown()->loaded());
    EXPECT_EQ(describeCalls(server), 2);
    // 3599 + 2 = 3601 seconds, just past the 3600 of the hour, so the next input without a key
    // asks the server again and the count reaches 3.
    clock.advance(std::chrono::seconds(2));
    auto *stale = shown(new EnumerationInput(*field));
    waitFor([&] { return describeCalls(server) == 3; });
    EXPECT_TRUE(stale->dropdown());
}

TEST_F(LookupInputsTest, InputsRebuiltWhileTheMembersLoadAllShowThemOnceLoaded)
{
    const auto field = enumerationField("ActionType");
    auto *first = shown(new EnumerationInput(*field));
    // The second input joins while the first load is still running, so both depend on one pending
    // result when the edit below arrives.
    auto *second = shown(new EnumerationInput(*field));
    // An edit of the field makes both drop-downs again while the first load runs.
    field->performUpdate(meta::makeUpdate(std::make_shared<const meta::EnumerationValue>(1)));
    processPendingEvents();
    // The drop-downs are fetched through their inputs on each poll, because the edit replaces
    // them. A pointer taken before the edit would refer to a drop-down that is no longer the shown
    // one.
    waitFor([&] { return first->dropdown()->loaded() && second->dropdown()->loaded(); });
    EXPECT_TRUE(first->dropdown()->loaded());
    EXPECT_TRUE(second->dropdown()->loaded());
}

TEST_F(LookupInputsTest, MembersFromTheServerOrOfflineFromTheStore)
{
    // An enumeration the server does not know is a failure with a message. That differs from the
    // offline case further down, where an enumeration absent from the store is a success without a
    // value.
    const auto missing = runTask(getEnumerationDescription(miravolt_api::EnumerationType_UnitOfTime));
    ASSERT_TRUE(missing.isFailure());
    EXPECT_EQ(missing.error()->message(), "enumeration EnumerationType_UnitOfTime.name not found");
    const auto costs = runTask(getEnumerationDescription(miravolt_api::EnumerationType_CostType));
    ASSERT_TRUE(costs.value());
    EXPECT_EQ(costs.value()->values_size(), 3);

    // From here on the session reports offline mode, so members have to come from the stored
    // reader. The stored enumeration has one member, which makes it easy to tell from the server's
    // 13.
    api::SessionDependencies::install({.offlineModeActive = [] { return true; }});
    miravolt_api::Enumeration stored;
    stored.add_values()->set_tag("ActionType_Scheduled");
    const StoredEnumerationReader previous = setStoredEnumerationReader(
        [stored](miravolt_api::EnumerationType type) -> QCoro::Task<std::optional<miravolt_api::Enumeration>> {
            if (type != miravolt_api::EnumerationType_ActionType)
                co_return std::nullopt;
            co_return stored;
        });
    // Taken after the online loads, so the comparison at the end shows that neither offline
    // look-up, found or not found, reached the server.
    const int before = describeCalls(server);
    const auto offline = runTask(getEnumerationDescription(miravolt_api::EnumerationType_ActionType));
    ASSERT_TRUE(offline.value());
    EXPECT_EQ(offline.value()->values(0).tag(), "ActionType_Scheduled");
    const auto none = runTask(getEnumerationDescription(miravolt_api::EnumerationType_CostType));
    EXPECT_TRUE(none.isSuccess());
    EXPECT_FALSE(none.value());
    EXPECT_EQ(describeCalls(server), before);
    // The reader and the dependencies are set outside the fixture and its destructor does not
    // touch them, so the test puts them back itself.
    setStoredEnumerationReader(previous);
    api::SessionDependencies::install({});
}

TEST_F(LookupInputsTest, ClosedBoxShowsTheCaptionWhileTheListShowsTheTag)
{
    // Member 8 is selected, yet the closed box stays empty, while the open menu lists the same
    // member by its tag. The two texts are therefore worked out separately, and an empty closed
    // box does not mean that nothing is selected.
    setRecord({{"ActionType", std::make_shared<const meta::EnumerationValue>(8)}});
    const auto field = enumerationField("ActionType");
    auto *input = shown(new EnumerationInput(*field));
    waitFor([&] { return input->dropdown()->loaded(); });
    auto *combo = input->dropdown()->comboBox();
    ASSERT_TRUE(combo);
    ASSERT_TRUE(input->dropdown()->choices().selection());
    EXPECT_EQ(input->dropdown()->choices().selection()->tag(), "ActionType_Litigation");
    EXPECT_EQ(combo->closedText(), "");
    combo->openMenu();
    EXPECT_TRUE(combo->shownTexts().contains("ActionType_Litigation"));
    EXPECT_TRUE(combo->shownTexts().contains("Scheduled"));
    combo->closeMenu();
    testing_support::saveScreenshot(&window, QStringLiteral("enumeration_input"));
}

// The box shows the value's text as soon as the members are in, whether the value was there
// before they loaded or written after, in the drop-down and in the read-only text alike.
TEST_F(LookupInputsTest, TheValueShowsItsTextOnceTheMembersAreIn)
{
    // Two switches give four cases: drop-down or read-only text, each with the value present
    // before the members load or written after them.
    struct Case {
        bool editable;
        bool valueBeforeLoad;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(::testing::Message() << "editable " << c.editable << ", value before load " << c.valueBeforeLoad);
        // A store for each case forces a real load each time. With the store of the fixture, the
        // second case would find the members ready and the order of value and load would no longer
        // be tested.
        meta::ScopedFutureValueStore fresh;
        // The value 0 is a real member of CostType, shown as "Other", and not a sign of an unset
        // field.
        setRecord(c.valueBeforeLoad ? meta::RecordFieldMap{{"ActionType", std::make_shared<const meta::EnumerationValue>(0)}}
                                    : meta::RecordFieldMap{});
        const auto field = enumerationField("CostType", !c.editable);
        auto *input = shown(new EnumerationInput(*field));
        waitFor([&] { return input->dropdown()->loaded(); });
        if (!c.valueBeforeLoad) {
            // Writes through the field and not through the widget, so the read-only case can
            // receive its late value as well.
            writeField(*field, std::make_shared<const meta::EnumerationValue>(0));
        }
        // What the window shows at this moment, without waiting for more events.
        ApiEnumerationDropdown *dropdown = input->dropdown();
        // The drop-down was fetched after the write, since a change of the field makes it anew. It
        // has to be loaded already at this point, because no events are run between the write and
        // the checks.
        ASSERT_TRUE(dropdown->loaded());
        QWidget *box = c.editable ? static_cast<QWidget *>(dropdown->comboBox())
                                  : static_cast<QWidget *>(dropdown->readOnlyField());
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_GT(box->width(), 100);
        EXPECT_GT(box->height(), 0);
        if (c.editable) {
            EXPECT_TRUE(box->isEnabled());
            EXPECT_EQ(dropdown->comboBox()->closedText(), "Other");
        } else {
            EXPECT_EQ(dropdown->readOnlyField()->state().text, "Other");
        }
        testing_support::saveScreenshot(&window, QStringLiteral("enumeration_value_text_%1_%2")
                                                     .arg(c.editable ? "editable" : "read_only",
                                                          c.valueBeforeLoad ? "before" : "after"));
        // The input is removed within the loop body, before its field and the store of this case
        // go out of scope, and so the next case has the window to itself.
        layout->removeWidget(input);
        delete input;
    }
}

TEST_F(LookupInputsTest, ChoicesWriteTheMemberNumberUnlessTheInputHasItsOwnCallback)
{
    const auto field = enumerationField("CostType");
    auto *input = shown(new EnumerationInput(*field));
    waitFor([&] { return input->dropdown() && input->dropdown()->loaded(); });
    input->dropdown()->comboBox()->openMenu();
    // The rows follow the member numbers from 0, so row 2 writes 2, and row 1 below hands over the
    // member with value 1.
    input->dropdown()->comboBox()->chooseShownRow(2);
    EXPECT_EQ(written(*field), 2);
    input->choose(std::nullopt);
    EXPECT_EQ(written(*field), 0) << "choosing nothing writes 0";
    // written() accepts any integer value, so the cast shows that clearing leaves a 0 of the
    // enumeration kind.
    ASSERT_TRUE(dynamic_cast<const meta::EnumerationValue *>(field->getCurrentValue().get()));

    const auto other = enumerationField("CostType");
    std::vector<std::optional<miravolt_api::EnumerationItem>> received;
    // A callback of its own takes the place of writing: the chosen member goes to the callback,
    // and the number of dispatched changes stays as it was before the choice.
    auto *own = shown(new EnumerationInput(*other, [&](auto member) { received.push_back(member); }));
    waitFor([&] { return own->dropdown()->loaded(); });
    const std::size_t before = feed.dispatched.size();
    own->dropdown()->comboBox()->chooseShownRow(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->value(), 1);
    EXPECT_EQ(feed.dispatched.size(), before);
}

TEST_F(LookupInputsTest, ReadOnlyShowsTheSelectionOrTheHint)
{
    setRecord({{"ActionType", std::make_shared<const meta::EnumerationValue>(4)}});
    const auto field = enumerationField("ActionType", true);
    auto *input = shown(new EnumerationInput(*field));
    waitFor([&] { return input->dropdown()->loaded(); });
    ASSERT_TRUE(input->dropdown()->readOnlyField());
    EXPECT_EQ(input->dropdown()->readOnlyField()->state().text, "Log book");

    // The empty callback makes this drop-down read-only; the ones given a callback in the next
    // test show a combo box. Without a selection the hint fills the text, and the unset flag keeps
    // it apart from a real value.
    auto *hinted = shown(new EnumerationDropdown(miravolt_api::EnumerationType_CompareOperator, std::nullopt, {},
                                                 QStringLiteral("Select an operator")));
    waitFor([&] { return hinted->dropdown()->loaded(); });
    ASSERT_TRUE(hinted->dropdown()->readOnlyField());
    EXPECT_EQ(hinted->dropdown()->readOnlyField()->state().text, "Select an operator");
    EXPECT_TRUE(hinted->dropdown()->readOnlyField()->state().unset);
}

TEST_F(LookupInputsTest, RangeInclusiveOnlyWithADecoration)
{
    // Searches the members offered for choice by tag, so the test does not depend on their
    // position or number.
    const auto has = [](const EnumerationDropdown *dropdown) {
        for (const auto &member : dropdown->dropdown()->choices().members) {
            if (member.tag() == "CompareOperator_RangeInclusive")
                return true;
        }
        return false;
    };
    // The two drop-downs differ only in the trailing arguments of the second. Without them
    // RangeInclusive is taken out of the choices, while the selected member 7 still shows as
    // "Equals".
    auto *plain = shown(new EnumerationDropdown(miravolt_api::EnumerationType_CompareOperator, 7, [](auto) {},
                                                QStringLiteral("Select an operator")));
    auto *decorated = shown(new EnumerationDropdown(miravolt_api::EnumerationType_CompareOperator, 7, [](auto) {},
                                                    QStringLiteral("Select an operator"), {}, true));
    waitFor([&] { return plain->dropdown()->loaded() && decorated->dropdown()->loaded(); });
    EXPECT_FALSE(has(plain));
    EXPECT_TRUE(has(decorated));
    EXPECT_EQ(plain->dropdown()->comboBox()->closedText(), "Equals");
}

TEST_F(LookupInputsTest, RadioTilesForExpiryCalculatorsAndBatchValuations)
{
    for (const auto type : {miravolt_api::ObjectType_ExpiryDateCalculator, miravolt_api::ObjectType_BatchValuation}) {
        // The record key decides between radio tiles and a drop-down, so it is set before the
        // record and the field are made. The field is at "Unit", which has no value in the record,
        // so the 2 read at the end can come only from the click.
        recordKey = lookupObjectKey(type, 1);
        setRecord({{"ActionType", std::make_shared<const meta::EnumerationValue>(1)}});
        const auto field = lookupField("Unit", "Enumeration", "CostType", "EnumerationValue");
        auto *input = shown(new EnumerationInput(*field));
        waitFor([&] { return input->dropdown()->loaded(); });
        ASSERT_EQ(input->dropdown()->radioButtons().size(), 3u);
        EXPECT_FALSE(input->dropdown()->comboBox());
        input->dropdown()->radioButtons()[2]->click();
        EXPECT_EQ(written(*field), 2);
    }
}

TEST_F(LookupInputsTest, TheAssetHeaderSetsTheActionTypeFlags)
{
    recordKey = lookupObjectKey(miravolt_api::ObjectType_Action, 1);
    // Replaces the whole record with one holding just the asset, then loads the flags from that
    // asset's header. Asset 5 is a proposed one, 6 a valuation, and 99 has no header, which gives
    // an empty result and not two false flags.
    const auto flagsOf = [this](int assetId) {
        setRecord({{"AssetID", assetValue(assetId)}});
        return runTask(loadAssetFlags(controller->state->objectRecord()));
    };
    const auto proposed = flagsOf(5);
    ASSERT_TRUE(proposed);
    EXPECT_TRUE(proposed->proposed);
    EXPECT_FALSE(proposed->valuation);
    const auto valuation = flagsOf(6);
    ASSERT_TRUE(valuation);
    EXPECT_TRUE(valuation->valuation);
    EXPECT_FALSE(flagsOf(99)) << "a header that does not load leaves the flags false";

    setRecord({{"AssetID", assetValue(5)},
               {"ActionType", std::make_shared<const meta::EnumerationValue>(miravolt_api::ActionType_Scheduled)}});
    const auto field = enumerationField("ActionType");
    auto *input = shown(new EnumerationInput(*field));
    // The asset header and the members load independently and can arrive in either order. The
    // choices are narrowed only when both are in, so waiting for the members alone could catch the
    // full list.
    waitFor([&] { return input->assetContextRead() && input->dropdown()->loaded(); });
    EXPECT_TRUE(input->actionContext().proposedAsset);
    std::set<int> offered;
    for (const auto &member : input->dropdown()->choices().members)
        offered.insert(member.value());
    // For a proposed asset only 4 of the 13 action types remain. A set is compared, so the order
    // in the menu does not matter.
    EXPECT_EQ(offered, (std::set<int>{0, 1, 5, 6}));
}

// Look-up displays.

TEST_F(LookupInputsTest, CodeDisplayShowsTheDescriptionAndAParamWeight)
{
    // Code 0 means no code: the display is unset at once, with an empty text and no wait for a
    // load.
    auto *none = shown(new CodeIdDisplayField(0, false));
    EXPECT_TRUE(none->field()->state().unset);
    EXPECT_EQ(none->field()->state().text, "");

    auto *code = shown(new CodeIdDisplayField(4, false));
    waitFor([&] { return code->state().value().has_value(); });
    EXPECT_EQ(code->field()->state().text, "Poor");
    auto *weighted = shown(new CodeIdDisplayField(32, true));
    waitFor([&] { return weighted->state().value().has_value(); });
    EXPECT_EQ(weighted->field()->state().text, "High duty");
    EXPECT_EQ(weighted->field()->state().weightValueText, "2.25");
    // Taken after two different codes were shown, so that the third display can be compared with
    // it: code 4 is known by now and has its text without a wait or a further request.
    const int loads = calls("KnowledgeBaseService/GetCodeLists");

    auto *cached = shown(new CodeIdDisplayField(4, false));
    EXPECT_EQ(cached->field()->state().text, "Poor");
    EXPECT_FALSE(cached->field()->state().loading);
    processPendingEvents();
    EXPECT_EQ(calls("KnowledgeBaseService/GetCodeLists"), loads);

    auto *missing = shown(new CodeIdDisplayField(777, false));
    // An unknown code ends in an error and not in a value, so the wait looks for the error. The
    // display then falls back to the bare id, "777", and marks it as not found.
    waitFor([&] { return bool(missing->state().error()); });
    EXPECT_TRUE(missing->field()->state().notFound);
    EXPECT_EQ(missing->field()->state().text, "777");
    testing_support::saveScreenshot(&window, QStringLiteral("code_displays"));
}

TEST_F(LookupInputsTest, ObjectDisplayLoadsTheHeaderAndFollowsANewKey)
{
    auto *display = shown(new ObjectDisplayField(lookupObjectKey(miravolt_api::ObjectType_Asset, 3), QStringLiteral("None")));
    // Until the header arrives the display names the object by type and id, so it is never blank
    // while loading.
    EXPECT_EQ(display->field()->state().text, "Asset(3)");
    waitFor([&] { return display->state().value().has_value(); });
    EXPECT_EQ(display->field()->state().text, "Inlet Pump 1");

    display->setObjectKey(lookupObjectKey(miravolt_api::ObjectType_Asset, 4));
    EXPECT_EQ(display->field()->state().text, "Asset(4)") << "the old name must not stand for the new key";
    // This wait works because setting the key dropped the old value at once. Had "Inlet Pump 1"
    // been kept, the condition would be true immediately and the check below would read the wrong
    // name.
    waitFor([&] { return display->state().value().has_value(); });
    EXPECT_EQ(display->field()->state().text, "Inlet Pump 2");

    // Id 0 stands for no object, so the text given to the constructor appears at once and nothing
    // has to be waited for.
    display->setObjectKey(lookupObjectKey(miravolt_api::ObjectType_Asset, 0));
    EXPECT_EQ(display->field()->state().text, "None");
    EXPECT_TRUE(display->field()->state().unset);
}

TEST_F(LookupInputsTest, HierarchyDisplaysNameTheirNodesWithoutATreeStore)
{
    // No store of whole trees is installed: the node's own header names it.
    struct Case {
        miravolt_api::ObjectType type;
        int id;
        const char *name;
    };
    for (const Case &c : {Case{miravolt_api::ObjectType_AssetType, 3, "Pump"},
                          Case{miravolt_api::ObjectType_OrganisationUnit, 2, "Water Services"},
                          Case{miravolt_api::ObjectType_Asset, 2, "Pump Station North"}}) {
        // The first key is the root of the tree, with id 0 of the same type, and the second is the
        // node to be named.
        auto *display = shown(new HierarchyDisplayField(lookupObjectKey(c.type, 0), lookupObjectKey(c.type, c.id), false));
        // Stops on an error as well as on a value, so a failed look-up shows in the checks below,
        // with the name of the case, and not as a wait that runs out.
        waitFor([&] { return display->state().value().has_value() || display->state().error(); });
        EXPECT_EQ(display->field()->state().text, c.name) << c.name;
        EXPECT_FALSE(display->field()->state().notFound) << c.name;
    }

    auto *missing = shown(new HierarchyDisplayField(lookupObjectKey(miravolt_api::ObjectType_OrganisationUnit, 0),
                                                    lookupObjectKey(miravolt_api::ObjectType_OrganisationUnit, 77), false));
    waitFor([&] { return bool(missing->state().error()); });
    EXPECT_TRUE(missing->field()->state().notFound);
    EXPECT_EQ(missing->field()->state().text, "77");
}

TEST_F(LookupInputsTest, AFolderDisplayShowsItsPathWhileItLoadsAndOnceFound)
{
    // The server has no header of a folder: its tree's look-up finds it.
    const auto folder = [](const char *path) {
        // Folder keys carry a path string where the other keys carry a number, so a fallback text
        // built from the numeric id would read 0 for every folder.
        return meta::objectKeyFor(miravolt_api::ObjectType_DocumentContainer, {.stringValue = path});
    };
    auto *plans = shown(new HierarchyDisplayField(folder("/"), folder("/Plans/"), false));
    EXPECT_EQ(plans->field()->state().text, "/Plans/") << "a folder is known by its path, not by an id of 0";
    waitFor([&] { return plans->state().value().has_value() || plans->state().error(); });
    EXPECT_EQ(plans->field()->state().text, "/Plans/");
    EXPECT_FALSE(plans->field()->state().notFound);
    EXPECT_FALSE(plans->field()->state().error);

    // A folder that is not in the tree ends like an unknown id: an error, the not-found mark, and
    // its key as the text, which here is the path.
    auto *missing = shown(new HierarchyDisplayField(folder("/"), folder("/Nowhere/"), false));
    waitFor([&] { return bool(missing->state().error()); });
    EXPECT_TRUE(missing->field()->state().notFound);
    EXPECT_EQ(missing->field()->state().text, "/Nowhere/");
}

TEST_F(LookupInputsTest, HierarchyKeysAndPathTexts)
{
    const auto root = lookupObjectKey(miravolt_api::ObjectType_Asset, 0);
    // A node equal to its root counts as no node and gives no key, unless the last argument is
    // true. Any other node gives a key either way.
    EXPECT_FALSE(HierarchyDisplayField::keyOf(root, root, false));
    EXPECT_TRUE(HierarchyDisplayField::keyOf(root, root, true));
    EXPECT_TRUE(HierarchyDisplayField::keyOf(root, lookupObjectKey(miravolt_api::ObjectType_Asset, 3), false));

    miravolt_api::ObjectKey folder;
    folder.set_objecttype(miravolt_api::ObjectType_DocumentContainer);
    folder.set_stringvalue("Plans/Pumps");
    miravolt_api::ObjectHeader header;
    header.set_objectname("Pumps");
    // For a folder the text is the path from the key, "Plans/Pumps", although the header says
    // "Pumps". For other types the object name of the header is used.
    EXPECT_EQ(HierarchyDisplayField::hierarchyHeaderText(folder, header), "Plans/Pumps");
    EXPECT_EQ(HierarchyDisplayField::hierarchyHeaderText(lookupObjectKey(miravolt_api::ObjectType_Asset, 3), header), "Pumps");
}

// Codes.

TEST_F(LookupInputsTest, ShortListsShowRadiosLongAndParamListsTheBrowserField)
{
    struct Case {
        const char *list;
        bool noRadioButtons;
        std::size_t radios;
    };
    // Priority is short enough for radios, Condition is too long, and the param list gets the
    // browser field because of its kind. The last case is the short list again, with radios
    // switched off by option.
    for (const Case &c : {Case{"Priority", false, 3}, Case{"Condition", false, 0}, Case{"Pump Param3", false, 0},
                          Case{"Priority", true, 0}}) {
        auto *input = shown(new SimpleCodeIdInput(0, record::CodeListId::named(c.list), {},
                                                  {.noRadioButtons = c.noRadioButtons}));
        // The choice between radios and browser field depends on the list itself, so it can be
        // checked only once the list is in.
        waitFor([&] { return input->listLoaded(); });
        EXPECT_EQ(input->radioButtons().size(), c.radios) << c.list;
        // Exactly one of the two forms exists: the browser field is null whenever there are
        // radios.
        EXPECT_EQ(input->browserField() != nullptr, c.radios == 0) << c.list;
    }
    testing_support::saveScreenshot(&window, QStringLiteral("code_inputs"));
}

TEST_F(LookupInputsTest, EveryFirstShowingAsksForTheListAgain)
{
    const auto field = lookupField("Priority", "Code", "Priority", "CodeListName");
    auto *first = shown(new CodeIdInput(*field));
    // The first load has to finish before the second input is made. The second request then shows
    // that a finished list is fetched again, unlike enumeration members, which are reused for an
    // hour.
    waitFor([&] { return first->input()->listLoaded(); });
    auto *second = shown(new CodeIdInput(*field));
    waitFor([&] { return second->input()->listLoaded(); });
    EXPECT_EQ(calls("KnowledgeBaseService/GetCodeLists"), 2);
}

TEST_F(LookupInputsTest, RadioChoicesWriteOnceAndAskThePreEditCheck)
{
    // The three radios stand for the codes 21, 22 and 23 in that order, so 22 checks the middle
    // one.
    setRecord({{"Priority", std::make_shared<const meta::CodeValue>(22)}});
    const auto field = lookupField("Priority", "Code", "Priority", "CodeListName");
    auto *input = shown(new CodeIdInput(*field));
    waitFor([&] { return input->input()->listLoaded(); });
    const auto radios = input->input()->radioButtons();
    ASSERT_EQ(radios.size(), 3u);
    EXPECT_TRUE(radios[1]->isChecked());
    const std::size_t before = feed.dispatched.size();
    radios[1]->click();
    processPendingEvents();
    EXPECT_EQ(feed.dispatched.size(), before) << "tapping the selected radio writes nothing";
    EXPECT_TRUE(input->input()->radioButtons()[1]->isChecked());

    input->input()->radioButtons()[0]->click();
    // The write comes after the pre-edit check, which is a coroutine, so the events have to run
    // before the record is read.
    processPendingEvents();
    EXPECT_EQ(written(*field), 21);
    ASSERT_TRUE(dynamic_cast<const meta::CodeValue *>(field->getCurrentValue().get()));
    EXPECT_TRUE(input->input()->radioButtons()[0]->isChecked());

    refuseEdits();
    // A radio button checks itself on a click, before the check has answered. After the refusal
    // the input therefore has to move the mark back to the code the record still holds, 21.
    input->input()->radioButtons()[2]->click();
    processPendingEvents();
    EXPECT_EQ(written(*field), 21);
    EXPECT_TRUE(input->input()->radioButtons()[0]->isChecked()) << "a refused edit restores the radio";
    EXPECT_FALSE(input->input()->radioButtons()[2]->isChecked());
}

TEST_F(LookupInputsTest, NoValueSelectsNoRadio)
{
    const auto field = lookupField("Priority", "Code", "Priority", "CodeListName");
    auto *input = shown(new CodeIdInput(*field));
    waitFor([&] { return input->input()->listLoaded(); });
    // A field without a value must not preselect the first radio, since that would look like a
    // choice nobody made.
    for (QRadioButton *radio : input->input()->radioButtons())
        EXPECT_FALSE(radio->isChecked());
    input->input()->radioButtons()[2]->click();
    processPendingEvents();
    EXPECT_EQ(written(*field), 23);
}

TEST_F(LookupInputsTest, ReadOnlyRadiosAndBrowserField)
{
    // Installed only to record visits: the list of requests staying empty is what shows that the
    // browser was not opened.
    installBrowser(std::nullopt);
    const auto priority = lookupField("Priority", "Code", "Priority", "CodeListName", true);
    auto *radios = shown(new CodeIdInput(*priority));
    waitFor([&] { return radios->input()->listLoaded(); });
    for (QRadioButton *radio : radios->input()->radioButtons())
        EXPECT_FALSE(radio->isEnabled());

    const auto condition = lookupField("Condition", "Code", "Condition", "CodeListName", true);
    auto *browser = shown(new CodeIdInput(*condition));
    waitFor([&] { return browser->input()->listLoaded(); });
    ASSERT_TRUE(browser->input()->browserField());
    EXPECT_EQ(browser->input()->browserField()->cursor().shape(), Qt::ArrowCursor);
    // Calls the browser directly, past mouse and focus, so it is the check within showBrowser()
    // that has to stop a read-only field.
    runTask(browser->input()->showBrowser());
    EXPECT_TRUE(browserRequests.empty()) << "the pre-edit check stops a read-only field";
}

TEST_F(LookupInputsTest, TheBrowserWritesAChoiceAndRemakesTheDisplayAfterEveryVisit)
{
    setRecord({{"Condition", std::make_shared<const meta::CodeValue>(5)}});
    const auto field = lookupField("Condition", "Code", "Condition", "CodeListName");
    auto *input = shown(new CodeIdInput(*field));
    waitFor([&] { return input->input()->listLoaded(); });
    ASSERT_TRUE(input->input()->display());
    // The tooltip joins the caption and the code id. With the code 0 at the end of the test only
    // the caption "Condition" is left.
    EXPECT_EQ(input->input()->display()->toolTip(), "Condition ID : 5");
    waitFor([&] { return input->input()->display()->state().value().has_value(); });
    EXPECT_EQ(input->input()->display()->field()->state().text, "Very poor");

    installBrowser(std::nullopt);
    // Kept for comparison only. Even a cancelled visit replaces the display, so this pointer must
    // not be used after showBrowser().
    CodeIdDisplayField *before = input->input()->display();
    runTask(input->input()->showBrowser());
    ASSERT_EQ(browserRequests.size(), 1u);
    EXPECT_EQ(browserRequests[0].caption, "Condition");
    EXPECT_EQ(browserRequests[0].codeId, 5);
    EXPECT_EQ(written(*field), 5) << "a cancelled browser writes nothing";
    EXPECT_EQ(input->input()->browserVisits(), 1);
    EXPECT_NE(input->input()->display(), before) << "the display is made afresh";

    miravolt_api::CodeListItem poor;
    // The answer carries only the id, so the text "Poor" that appears later has to come from the
    // display's own look-up and not from the item the browser returned.
    poor.set_codeid(4);
    browserAnswer = poor;
    runTask(input->input()->showBrowser());
    EXPECT_EQ(written(*field), 4);
    processPendingEvents();
    EXPECT_EQ(input->input()->display()->field()->state().text, "Poor");

    input->onChanged(std::nullopt);
    EXPECT_EQ(written(*field), 0) << "clearing writes the code 0";
    EXPECT_EQ(input->input()->display()->toolTip(), "Condition");
}

TEST_F(LookupInputsTest, FocusArrivingOpensTheBrowserOnceAndGivesTheFocusAway)
{
    installBrowser(std::nullopt);
    const auto field = lookupField("Condition", "Code", "Condition", "CodeListName");
    auto *input = shown(new CodeIdInput(*field));
    waitFor([&] { return input->input()->listLoaded(); });
    // The focus goes to the outer input, which has to pass it on for the browser to open. The
    // input then gives the focus up, so it does not hold it once the visit is over.
    focus(input);
    processPendingEvents();
    EXPECT_EQ(browserRequests.size(), 1u);
    EXPECT_FALSE(input->input()->hasFocus());
    focus(elsewhere);
    processPendingEvents();
    EXPECT_EQ(browserRequests.size(), 1u) << "focus leaving opens nothing";
}

TEST_F(LookupInputsTest, AFieldNamingNoListShowsNothing)
{
    // The data type is right but the parameter type is not "CodeListName", so no list can be
    // named. Both kinds of input then have no inner widget, and callers must test input() for
    // null.
    const auto field = lookupField("Condition", "Code", "Condition", "EnumerationValue");
    auto *input = shown(new CodeIdInput(*field));
    EXPECT_FALSE(input->input());
    auto *list = shown(new CodeListInput(*field));
    EXPECT_FALSE(list->input());
}

// Code lists.

TEST_F(LookupInputsTest, CodeListInputOffersTheListsOfTheExactName)
{
    const auto field = lookupField("ListID", "CodeList", "Priority", "CodeListName");
    auto *input = shown(new CodeListInput(*field));
    ASSERT_TRUE(input->input());
    // The load cannot be finished yet, so the spinner is up. The combo box is looked at only after
    // loading() turns false.
    EXPECT_TRUE(input->input()->loading());
    ASSERT_TRUE(input->input()->spinnerBox());
    EXPECT_EQ(input->input()->spinnerBox()->height(), 20);
    waitFor([&] { return !input->input()->loading(); });
    ASSERT_EQ(input->input()->lists().size(), 1u);
    EXPECT_FALSE(input->input()->selected()) << "0 selects nothing";
    ASSERT_TRUE(input->input()->comboBox());
    EXPECT_EQ(input->input()->comboBox()->height(), 35);

    // Names are compared with their case, so "priority" finds no list. It costs no request either:
    // all lists were fetched once for the first input, and the name only filters them.
    const auto lower = lookupField("OtherListID", "CodeList", "priority", "CodeListName");
    auto *none = shown(new CodeListInput(*lower));
    waitFor([&] { return !none->input()->loading(); });
    EXPECT_TRUE(none->input()->lists().empty());
    EXPECT_EQ(calls("KnowledgeBaseService/GetCodeLists"), 1) << "one cached value of all lists";
}

TEST_F(LookupInputsTest, CodeListChoiceWaitsForThePreEditCheck)
{
    const auto field = lookupField("ListID", "CodeList", "Priority", "CodeListName");
    auto *input = shown(new CodeListInput(*field));
    waitFor([&] { return !input->input()->loading(); });
    refuseEdits();
    input->input()->comboBox()->openMenu();
    input->input()->comboBox()->chooseShownRow(0);
    processPendingEvents();
    // The field has no entry in the record, yet it reads as 0 and not as empty, so an unchanged
    // field is recognised here by the 0.
    EXPECT_EQ(written(*field), 0);
    EXPECT_FALSE(input->input()->selected());

    // Lifts the refusal by putting the earlier check back. The same row is then chosen again, and
    // this time the list id 2 is written.
    setPreEditCheck(previousCheck);
    input->input()->comboBox()->openMenu();
    input->input()->comboBox()->chooseShownRow(0);
    processPendingEvents();
    EXPECT_EQ(written(*field), 2);
    ASSERT_TRUE(dynamic_cast<const meta::CodeListValue *>(field->getCurrentValue().get()));
    EXPECT_EQ(input->input()->comboBox()->closedText(), "Priority");

    // Changes the record from outside the input. The selection has to follow straight away, with 0
    // clearing it and 2 finding the list again.
    changeElsewhere("ListID", std::make_shared<const meta::CodeListValue>(0));
    EXPECT_FALSE(input->input()->selected());
    changeElsewhere("ListID", std::make_shared<const meta::CodeListValue>(2));
    ASSERT_TRUE(input->input()->selected());
    EXPECT_EQ(input->input()->selected()->codelistid(), 2);
}

TEST_F(LookupInputsTest, ReadOnlyCodeListShowsOnlyTheSelection)
{
    setRecord({{"ListID", std::make_shared<const meta::CodeListValue>(2)}});
    const auto field = lookupField("ListID", "CodeList", "Priority", "CodeListName", true);
    auto *input = shown(new CodeListInput(*field));
    waitFor([&] { return !input->input()->loading(); });
    auto *combo = input->input()->comboBox();
    combo->openMenu();
    // The menu of a read-only field holds nothing but the selected list, so opening it offers no
    // way to another value.
    EXPECT_EQ(combo->shownTexts(), QStringList({"Priority"}));
    combo->chooseShownRow(0);
    processPendingEvents();
    EXPECT_EQ(written(*field), 2);
}

TEST_F(LookupInputsTest, AFailedLoadLeavesTheListEmpty)
{
    // The fault has to be in place before the input is shown, because showing it starts the load.
    server.injectFault({{"method", "KnowledgeBaseService/GetCodeLists"}, {"kind", "status"}, {"code", 13}, {"message", "boom"}});
    const auto field = lookupField("ListID", "CodeList", "Priority", "CodeListName");
    auto *input = shown(new CodeListInput(*field));
    // Loading ends on a failure too, so the spinner gives way to a combo box with no lists to
    // offer.
    waitFor([&] { return !input->input()->loading(); });
    EXPECT_TRUE(input->input()->lists().empty());
    ASSERT_TRUE(input->input()->comboBox());
}

} // namespace
