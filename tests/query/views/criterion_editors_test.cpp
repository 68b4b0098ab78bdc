// The condition editors: the find tool's panel against the fixture server (field browser,
// operator drop-down, value input), the value inputs on their own, and the field selector's
// loading rules.
#include "meta/future/clear_session_cache.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "meta/values/date_format.h"
#include "form/simple_text_editing_input.h"
#include "form/text_editing_controller.h"
#include "query/query_dependencies.h"
#include "query/views/compare_operator_dropdown.h"
#include "query/views/criterion_input.h"
#include "query/views/object_criterion_panel.h"
#include "query/views/selector_dialog.h"
#include "query/views/view_field_selector.h"
#include "query/views/views_dependencies.h"

#include "query_session.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using query::FieldCriterionHolder;
using query::FieldCriterionModelState;
using testing_support::FixtureServer;
using testing_support::processPendingEvents;
using testing_support::waitFor;

// The whole path goes on the field, while the object attribute gets what follows the first dot:
// "v_Assets.Count" gives the attribute path "Count". A path without a dot is kept whole, since
// npos + 1 wraps to 0.
query::ViewFieldPtr viewField(const std::string &contextPath, miravolt_api::ValueType type,
                              miravolt_api::ObjectType objectType = miravolt_api::ObjectType_Asset)
{
    auto field = std::make_shared<miravolt_api::ViewField>();
    field->set_contextpath(contextPath);
    field->mutable_objectattribute()->set_valuetype(type);
    field->mutable_objectattribute()->set_objecttype(objectType);
    field->mutable_objectattribute()->set_path(contextPath.substr(contextPath.find('.') + 1));
    return field;
}

// Each update returns a state, so the chain must be used for its result. It sets a field and an
// operator but no value, which lets the input tests see what an input puts there by itself.
FieldCriterionModelState assetCondition(const query::ViewFieldPtr &field)
{
    return FieldCriterionModelState::empty(0, miravolt_api::ObjectType_Asset)
        .updateViewField(field)
        .updateCompareOperator(miravolt_api::CompareOperator_EqualTo);
}

// A click on the field box leads to the dialog through the event loop, so this polls the top-level
// widgets until a visible dialog turns up. The result stays null if none was found, so callers
// assert on it before use. With several visible dialogs the last one in Qt's list wins.
QDialog *openDialog()
{
    QDialog *found = nullptr;
    waitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

// Members are destroyed after TearDown, so the session still exists while the last pending events
// run there.
class CriterionEditorsFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server is shared between tests, so it is reset before the session connects to it.
        // The cache is cleared last, once there is a connected session; otherwise a field list
        // loaded by an earlier test could be used in place of a request.
        server.reset();
        session.connect(server.baseUrl().toString(), server.apiToken());
        testing_support::runTask(meta::clearSessionCache.dispatch().wait()); // drop cached field lists
    }
    void TearDown() override
    {
        // A test may have installed lambdas that refer to its own local variables. Those variables
        // are gone by now, so the replacements are dropped before the remaining events are
        // processed.
        query::ViewsDependencies::install({});
        processPendingEvents();
    }

    FixtureServer &server = FixtureServer::shared();
    query_testing::ConnectedSession session;
};

// Walks through one condition in the order a user builds it: field, then operator, then value. The
// later editors do not exist until the earlier choice is made, so each step waits for its widget
// before touching it.
TEST_F(CriterionEditorsFixtureTest, ThePanelBuildsAFindableConditionAndSavesAScreenshot)
{
    // The holder is declared before the window so that it outlives the panel, which is a child of
    // the window and keeps working with this pointer.
    FieldCriterionHolder holder(FieldCriterionModelState::empty(0, miravolt_api::ObjectType_Asset));
    QWidget window;
    window.resize(480, 260);
    auto *panel = new query::ObjectCriterionPanel(&holder, query::ObjectCriterionPanel::defaultInputMargin, &window);
    panel->resize(480, 260);
    window.show();
    ASSERT_NE(panel->fieldSelector(), nullptr);
    // With no field chosen there is nothing to compare, so neither the operator nor the value
    // editor has been built yet.
    EXPECT_FALSE(panel->operatorDropdown());
    EXPECT_FALSE(panel->valueInput());

    // The field browser.
    waitFor([&] { return !panel->fieldSelector()->fields().empty(); });
    // The wait above lets the field list arrive before the box is pressed. The click returns with
    // the dialog open, and the test then drives the dialog from outside.
    QTest::mouseClick(panel->fieldSelector()->findChild<QPushButton *>(QStringLiteral("viewFieldBox")), Qt::LeftButton);
    QDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select a Field"));
    auto *rows = dialog->findChild<QListWidget *>(QStringLiteral("selectorRows"));
    auto *select = dialog->findChild<QPushButton *>(QStringLiteral("selectorSelect"));
    QListWidgetItem *assetId = nullptr;
    QListWidgetItem *legacy = nullptr;
    // One pass does two jobs: it finds the two rows needed below by their text, and it checks on
    // each row that no location field is offered for assets.
    for (int i = 0; i < rows->count(); ++i) {
        if (rows->item(i)->text() == QStringLiteral("Assets | Assets|Asset ID"))
            assetId = rows->item(i);
        if (rows->item(i)->text().endsWith(QStringLiteral("Legacy")))
            legacy = rows->item(i);
        EXPECT_FALSE(rows->item(i)->text().contains(QStringLiteral("Location")));
    }
    // Both rows must have been found, since a null item would merely clear the current row and
    // make the check for the disabled button meaningless.
    ASSERT_TRUE(assetId && legacy);
    rows->setCurrentItem(legacy); // of unknown value type: no selection
    EXPECT_FALSE(select->isEnabled());
    // Moving from the legacy row to a usable one shows that the button is enabled again and does
    // not stay off after an unusable row.
    rows->setCurrentItem(assetId);
    ASSERT_TRUE(select->isEnabled());
    QTest::mouseClick(select, Qt::LeftButton);

    // The choice travels through the event loop: the holder gets the field and the panel then has
    // an operator drop-down. Both are awaited, because the code below uses both.
    waitFor([&] { return holder.state().viewField() && panel->operatorDropdown(); });
    EXPECT_EQ(holder.state().viewField()->contextpath(), "v_Assets.AssetID");
    // Gives the field box a turn to show the new field before its caption is read. The caption is
    // expected to equal the text of the chosen row.
    processPendingEvents();
    EXPECT_EQ(panel->fieldSelector()->findChild<QPushButton *>(QStringLiteral("viewFieldBox"))->text(),
              QStringLiteral("Assets | Assets|Asset ID"));

    // The operator drop-down with the server's captions, no range in the find tool.
    query::CompareOperatorDropdown *dropdown = panel->operatorDropdown();
    // The drop-down can exist before its entries do. Without this wait findText would return -1 on
    // an empty list, and the check that "Between" is absent would pass without proving anything.
    waitFor([&] { return dropdown->count() > 0; });
    EXPECT_EQ(dropdown->placeholderText(), QStringLiteral("Select an operator"));
    EXPECT_EQ(dropdown->findText(QStringLiteral("Between")), -1);
    const int greater = dropdown->findText(QStringLiteral("Greater than"));
    ASSERT_GE(greater, 0);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user. The
    // signal is therefore raised by hand, and it is what carries the operator to the holder.
    dropdown->setCurrentIndex(greater);
    Q_EMIT dropdown->activated(greater);
    EXPECT_EQ(holder.state().compareOperator(), miravolt_api::CompareOperator_GreaterThan);

    // The value.
    waitFor([&] { return panel->valueInput() != nullptr; });
    // The pointer is kept so that it can be compared with the input found after typing.
    auto *text = panel->valueInput()->findChild<form::SimpleTextEditingInput *>(QStringLiteral("criterionText"));
    ASSERT_NE(text, nullptr);
    text->editor()->setFocus();
    // Each key changes the condition in the holder, and the panel reacts to such changes. If it
    // rebuilt the value input on the way, the editor would lose its focus and cursor after the
    // first digit; the pointer comparison below guards against that.
    QTest::keyClicks(text->editor(), QStringLiteral("12"));
    processPendingEvents();
    // Typing kept the same input.
    EXPECT_EQ(panel->valueInput()->findChild<form::SimpleTextEditingInput *>(QStringLiteral("criterionText")), text);

    // The criterion is dereferenced on the next line, so the condition has to be complete first.
    ASSERT_TRUE(holder.state().isFindEnabled());
    const miravolt_api::FieldCriterion criterion = *holder.state().criterion();
    EXPECT_EQ(criterion.fieldname(), "v_Assets.AssetID");
    // The typed text "12" is stored as a number in the member that fits the field's value type,
    // not as a string.
    EXPECT_EQ(criterion.value().int32value(), 12);
    EXPECT_EQ(criterion.compareoperator(), miravolt_api::CompareOperator_GreaterThan);
    testing_support::saveScreenshot(&window, QStringLiteral("object_criterion_panel"));
}

// Opens the browser twice and counts the requests, to show that a list loaded earlier is not used
// again for a later opening.
TEST_F(CriterionEditorsFixtureTest, TheBrowserLoadsAfreshEachTime)
{
    FieldCriterionHolder holder(FieldCriterionModelState::empty(0, miravolt_api::ObjectType_Action));
    std::vector<query::SelectorDialogRequest> requests;
    // Stands in for the real dialog: it records what would have been shown and answers with no
    // index, which is how a cancelled dialog looks to the selector. The lambda refers to the local
    // vector, so TearDown has to uninstall it.
    query::ViewsDependencies::install({.showSelectorDialog = [&](QWidget *, query::SelectorDialogRequest request)
                                           -> QCoro::Task<std::optional<int>> {
        requests.push_back(request);
        co_return std::nullopt;
    }});
    std::vector<std::string> reported;
    query::ViewFieldSelector selector(
        &holder, [&](const miravolt_api::ViewField &field) { reported.push_back(field.contextpath()); }, std::nullopt,
        "Actions", {});
    waitFor([&] { return !selector.fields().empty(); });
    // The selector has already loaded its fields once when it was built. The journal is emptied
    // after that load, so the count of 2 below stands for the two openings alone.
    server.control("DELETE", QStringLiteral("journal"));
    testing_support::runTask(selector.openBrowser());
    testing_support::runTask(selector.openBrowser());
    EXPECT_EQ(server.journal(QStringLiteral("KnowledgeBaseService/ListViewFields")).size(), 2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title, QStringLiteral("Select a Field"));
    EXPECT_EQ(requests[0].rows.size(), 5u);
    EXPECT_TRUE(reported.empty()); // cancelled, and the box reports nothing it only shows
    // A caption is shown although nothing was picked, so a filled box must not be taken as a sign
    // that a field was reported.
    EXPECT_EQ(selector.findChild<QPushButton *>()->text().toStdString(), "Actions | Actions|Action ID");
}

// Two selectors on one holder show the two cases in which a field is reported without a click: a
// stored path that is found in the loaded list, and a live search, which takes the first field.
TEST_F(CriterionEditorsFixtureTest, ARestoredPathReceivesItsFieldAndTheLiveSearchReportsTheFirst)
{
    FieldCriterionHolder holder(FieldCriterionModelState::empty(0, miravolt_api::ObjectType_Defect));
    std::vector<std::string> restored;
    // The path is given as text alone; the callback delivers the full field once the list is
    // there.
    query::ViewFieldSelector box(
        &holder, [&](const miravolt_api::ViewField &field) { restored.push_back(field.contextpath()); },
        std::string("v_Defects.DefectID"), "Defects", {});
    std::vector<std::string> live;
    query::ViewFieldSelector dropDown(
        &holder, [&](const miravolt_api::ViewField &field) { live.push_back(field.contextpath()); }, std::nullopt,
        "Defects", {.hint = QStringLiteral("Select a Field"), .isLiveSearch = true});
    // Either selector may finish first, so both lists are awaited. Comparing whole vectors
    // afterwards also shows that each callback ran just once.
    waitFor([&] { return !restored.empty() && !live.empty(); });
    EXPECT_EQ(restored, std::vector<std::string>{"v_Defects.DefectID"});
    EXPECT_EQ(live, std::vector<std::string>{"v_Defects.DefectID"});
    EXPECT_EQ(dropDown.fields().size(), 2u); // the hidden severity paths are left out
}

// These inputs run without the fixture server. The clock stands at half past three in the
// afternoon, so a date cut to midnight can be told from a full date and time.
class CriterionInputTest : public ::testing::Test {
protected:
    testing_support::FakeClock clock{QDateTime(QDate(2024, 3, 4), QTime(15, 30))};
};

// Follows one text input through a value that parses, a text that does not, and a key that is
// refused.
TEST_F(CriterionInputTest, TheTextInputReportsParsedValuesAndClearsUnparsableOnes)
{
    FieldCriterionHolder holder(assetCondition(viewField("v_Assets.Count", miravolt_api::ValueType_Int32)));
    int reports = 0;
    // Connected after the holder got its starting condition, so the counter sees just what the
    // input causes.
    QObject::connect(&holder, &FieldCriterionHolder::changed, [&] { ++reports; });
    // The controller is declared before the input that borrows it, and so outlives it.
    form::TextEditingController controller;
    query::CriterionInput input(&holder, {.singleLine = true, .controller = &controller});
    auto *text = input.findChild<form::SimpleTextEditingInput *>(QStringLiteral("criterionText"));
    ASSERT_NE(text, nullptr);
    controller.setText(QStringLiteral("12"));
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(holder.state().value()->int32value(), 12);
    // "12." is no whole number, so the old 12 is removed and the field counts as empty. The report
    // count stays at 1: this clearing does not emit changed, and code that listens to that signal
    // alone will not notice it.
    controller.setText(QStringLiteral("12."));
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(holder.state().value()->has_int32value());
    EXPECT_TRUE(holder.state().isFieldEmpty());
    // The key goes to the editor and not to the controller, because it has to pass the input's
    // formatter to be refused.
    QTest::keyClick(text->editor(), Qt::Key_Minus);
    EXPECT_EQ(controller.text(), QStringLiteral("12.")); // the formatter admits no minus sign

}

// Builds the same kind of condition outside and inside a filter container. Outside, a date input
// without a value fills in the current time by itself; inside, it must leave the condition alone.
TEST_F(CriterionInputTest, DatesStartWithNowOnlyInTheFindTool)
{
    const QDateTime midnight(QDate(2024, 3, 4), QTime(0, 0));
    {
        FieldCriterionHolder holder(assetCondition(viewField("v_Assets.Installed", miravolt_api::ValueType_Date)));
        query::CriterionInput input(&holder, {});
        // The starting value is set from the event loop and not while the input is constructed, so
        // it can be read after this call at the earliest.
        processPendingEvents();
        ASSERT_TRUE(holder.state().value()->has_ndatevalue());
        EXPECT_EQ(meta::timestampToDateTime(holder.state().value()->ndatevalue().value()), midnight);
    }
    {
        FieldCriterionHolder holder(assetCondition(viewField("v_Assets.Edited", miravolt_api::ValueType_DateTime)));
        query::CriterionInput input(&holder, {});
        processPendingEvents();
        ASSERT_TRUE(holder.state().value()->has_ndatetimevalue());
        // A date and time field keeps the full clock time, 15:30, where the date field above was
        // cut to 00:00.
        EXPECT_EQ(meta::timestampToDateTime(holder.state().value()->ndatetimevalue().value()), clock.now());
    }
    {
        QWidget container;
        query::FilterConditionContainerMarker marker;
        // The marker is provided on the container before the input is created as its child. It is
        // what tells the input that it belongs to a filter condition.
        meta::provide(&container, &marker);
        FieldCriterionHolder holder(assetCondition(viewField("v_Assets.Installed", miravolt_api::ValueType_Date)));
        int reports = 0;
        QObject::connect(&holder, &FieldCriterionHolder::changed, [&] { ++reports; });
        auto *input = new query::CriterionInput(&holder, {}, &container);
        // Events are processed here as well; without that, a count of 0 would just mean that the
        // starting value had not been set yet.
        processPendingEvents();
        EXPECT_EQ(reports, 0);
        EXPECT_EQ(input->kind(), query::ValueInputKind::Date);
    }
}

TEST_F(CriterionInputTest, HierarchyBooleanAndUnknownInputs)
{
    int cleared = 0;
    // The hierarchy is reported as cached, so the input has something to clear. The root key is
    // the negated code field id: 12 on the field below becomes -12 here.
    query::QueryDependencies::install({
        .hierarchyCached = [](const miravolt_api::ObjectKey &) { return true; },
        .clearHierarchy = [&](const miravolt_api::ObjectKey &root) {
            EXPECT_EQ(root.int32value(), -12);
            ++cleared;
        },
    });
    auto userHierarchy = viewField("v_UserHierarchy1.Node", miravolt_api::ValueType_Hierarchy,
                                   miravolt_api::ObjectType_Hierarchy);
    // The pointer is to a const field, but viewField created the object itself as non-const, so
    // casting the const away and writing to it is allowed.
    std::const_pointer_cast<miravolt_api::ViewField>(userHierarchy)
        ->mutable_objectattribute()
        ->mutable_codefield()
        ->set_codefieldid(12);
    {
        FieldCriterionHolder holder(assetCondition(userHierarchy));
        query::CriterionInput input(&holder, {});
        processPendingEvents();
        EXPECT_EQ(input.kind(), query::ValueInputKind::Hierarchy);
        EXPECT_EQ(input.findChild<QLabel *>(QStringLiteral("hierarchyCaption"))->text(),
                  QStringLiteral("Hierarchy Selector"));
        EXPECT_EQ(cleared, 1);
        // setText puts "30" in the editor with the cursor at the end but emits no textEdited. The
        // key press that follows does, and appends its digit, so the value reported is 305.
        input.findChild<QLineEdit *>(QStringLiteral("criterionHierarchy"))->setText(QStringLiteral("30"));
        QTest::keyClick(input.findChild<QLineEdit *>(QStringLiteral("criterionHierarchy")), Qt::Key_5);
        EXPECT_EQ(holder.state().value()->objectkeyvalue().int32value(), 305);
        EXPECT_EQ(holder.state().value()->objectkeyvalue().objecttype(), miravolt_api::ObjectType_Hierarchy);
    }
    // The callbacks refer to the local counter, and this fixture has no TearDown that would remove
    // them, so the test does it before going on.
    query::QueryDependencies::install({});

    FieldCriterionHolder flag(assetCondition(viewField("v_Assets.IsCritical", miravolt_api::ValueType_Boolean)));
    query::CriterionInput booleanInput(&flag, {});
    auto *combo = booleanInput.findChild<QComboBox *>(QStringLiteral("criterionBoolean"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("True"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("False"));
    EXPECT_EQ(combo->placeholderText(), QStringLiteral("Select Criterion Value"));
    // Index 1 is "False". The value must be present and false, which differs from a condition
    // without a value, so presence is checked apart from the value.
    Q_EMIT combo->activated(1);
    EXPECT_TRUE(flag.state().value()->has_booleanvalue());
    EXPECT_FALSE(flag.state().value()->booleanvalue());

    // A value type without an editor of its own still gives a widget: a label that names the enum
    // value.
    FieldCriterionHolder shape(assetCondition(viewField("v_Assets.Shape", miravolt_api::ValueType_GeographyData)));
    query::CriterionInput unknown(&shape, {});
    EXPECT_EQ(unknown.findChild<QLabel *>(QStringLiteral("unknownDataType"))->text(),
              QStringLiteral("unknown data type ValueType_GeographyData"));
}

} // namespace
