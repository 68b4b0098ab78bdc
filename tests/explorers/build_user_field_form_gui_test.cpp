// The user-field grid in a test window over a fake record controller: a label typed into
// "User Text 1" is written into the record and brings the order input; an order typed there
// moves the field; without permission nothing is editable and the drop-downs have the lighter
// border and the resizable grid shows no hover. Screenshots.
#include "explorers/build_user_field_form.h"

#include "form/growing_text_edit.h"
#include "form/number_input_field.h"
#include "form/text_editing_controller.h"
#include "form/text_field_cell.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "meta/metadata/field.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_meta_data.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/field_state.h"
#include "meta/values/attribute_set_value.h"
#include "support/fake_record_controller.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <google/protobuf/text_format.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace build_user_field_form_gui_test {

using namespace miravolt_api;
using explorers::BuildUserFieldForm;
using explorers::BuildUserFieldFormState;
using explorers::UserFieldCell;
using explorers::user_fields::UserFieldColumn;

// These tests show the user-field grid over one attribute set, which is held as a single field of
// a fake record controller. Input goes from a cell through the form state and its binding to the
// field state, and writtenSet reads the resulting set back. The order of the setup matters: the
// controller, the feed and the field state come first, then the form in a shown window. Pending
// events are processed before cells are looked up and again after input, since a change can give a
// cell different content.
meta::Field attributeSetField()
{
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = "AttributeSet", .caption = "Attribute set"},
        ObjectType_AttributeSet);
    auto data = std::make_shared<const meta::AttrData>("AttributeSet", "AttributeSet");
    return meta::Field(std::make_shared<const meta::FormAttribute>(data, "attribute_set_view", std::move(attribute),
                                                                   meta::FormAttributeOptions()),
                       {}, nullptr);
}

// The text is in protobuf text format. The parse is checked with EXPECT because ASSERT needs a
// function that returns void, so after a bad text the test is marked failed but carries on.
std::shared_ptr<testing_support::FakeRecordController> attributeSetRecord(const std::string &text)
{
    auto set = std::make_shared<AttributeSet>();
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, set.get()));
    const meta::ValuePtr value = std::make_shared<const meta::AttributeSetValue>(set);
    auto controller = testing_support::FakeRecordController::withFields({{"AttributeSet", value}});
    // The same value is stored both under its path and in the item list, so the two start out in
    // agreement.
    controller->items = std::vector<meta::FormFieldData>{{attributeSetField(), "AttributeSet", value}};
    return controller;
}

// The set is read from the field state; the feed is used to prove that something was dispatched
// since it was created, not since the previous call. A missing value or one of another type gives
// an empty AttributeSet, so the caller compares blank data and does not follow a null pointer.
AttributeSet writtenSet(const testing_support::ScopedRecordStateFeed &feed, meta::FieldState &state)
{
    EXPECT_FALSE(feed.dispatched.empty());
    const meta::ValuePtr value = state.getCurrentValue();
    const meta::LooseValue payload = value ? value->loosePayload() : meta::LooseValue();
    // The pointer from get_if refers into payload, which is why the payload is kept in a named
    // variable first.
    const auto *message = std::get_if<meta::WireMessage>(&payload);
    const auto set = message ? std::dynamic_pointer_cast<const AttributeSet>(*message) : nullptr;
    return set ? *set : AttributeSet();
}

// Every request gets the same two lists whatever names are asked for, so a test does not depend on
// what the form requests.
BuildUserFieldFormState::CodeListLoader userListLoader()
{
    return [](std::vector<std::string>) -> QCoro::Task<meta::Result<GetCodeListsResult>> {
        GetCodeListsResult result;
        google::protobuf::TextFormat::ParseFromString(
            "Lists { CodeListID: 4 Description: \"Colours\" } Lists { CodeListID: 3 Description: \"Brands\" }",
            &result);
        co_return meta::Result<GetCodeListsResult>::success(result);
    };
}

TEST(BuildUserFieldFormGui, TypingALabelAndAnOrderWritesTheRecord)
{
    // The record starts with UserText2 alone. The grid still has a row for UserText1, which gives
    // the test one row without a caption and one with it.
    auto controller = attributeSetRecord("AttributeID: 1 AttributeDescription: \"Pumps\" "
                                         "AttributeType: ObjectType_AssetType "
                                         "Fields { FieldName: \"UserText2\" Caption: \"Maker\" Order: 0 }");
    testing_support::ScopedRecordStateFeed feed(controller);
    meta::FieldState fieldState(attributeSetField(), controller);
    QWidget window;
    window.resize(1320, 420);
    // The window deletes the form as its child. It is declared after the feed and the field state,
    // so it is destroyed before them, and the form does not outlive the field state its binding
    // was made from.
    auto *form = new BuildUserFieldForm(
        new BuildUserFieldFormState({"User Text Fields", "UserText", "User Text"},
                                    BuildUserFieldFormState::bindingFor(fieldState), userListLoader(),
                                    {.canEdit = true}),
        &window);
    form->resize(window.size());
    window.show();
    testing_support::processPendingEvents();

    ASSERT_TRUE(form->cell(0, UserFieldColumn::field));
    auto *caption = qobject_cast<QLabel *>(form->cell(0, UserFieldColumn::field)->content());
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), "User Text 1");
    EXPECT_FALSE(form->cell(0, UserFieldColumn::order)->content()) << "no order input without a caption";
    ASSERT_TRUE(qobject_cast<form::NumberInputField *>(form->cell(1, UserFieldColumn::order)->content()));

    // This pointer is used again after the typing. The check at the end of the typing relies on
    // the label cell not being rebuilt when the record changes, as a rebuilt cell would also lose
    // the focus and the cursor.
    auto *label = qobject_cast<form::BuildTextFieldCell *>(form->cell(0, UserFieldColumn::label)->content());
    ASSERT_TRUE(label && label->editor());
    label->editor()->setFocus();
    // The keys arrive one at a time, so the record may change six times before the word is
    // complete.
    QTest::keyClicks(label->editor(), QStringLiteral("Colour"));
    testing_support::processPendingEvents();
    AttributeSet written = writtenSet(feed, fieldState);
    // A new field is added at the end of the set. UserText1 is therefore at index 1 in the record
    // although it is row 0 in the grid, and Maker stays at index 0.
    ASSERT_EQ(written.fields_size(), 2);
    EXPECT_EQ(written.fields(1).fieldname(), "UserText1");
    EXPECT_EQ(written.fields(1).caption(), "Colour");
    EXPECT_EQ(written.attributedescription(), "Pumps") << "the whole set is written";
    EXPECT_EQ(label->textController().text(), "Colour") << "typing went on in the same cell";

    // The cell had no content before the caption was typed, so the input has to be fetched now.
    auto *order = qobject_cast<form::NumberInputField *>(form->cell(0, UserFieldColumn::order)->content());
    ASSERT_TRUE(order) << "the order input appears once the row has a caption";
    // The input counts from 1 and the record from 0: typing 1 stores order 0, and Maker, which had
    // 0, moves to 1.
    order->model().textChanged(QStringLiteral("1"));
    testing_support::processPendingEvents();
    written = writtenSet(feed, fieldState);
    EXPECT_EQ(written.fields(1).order(), 0);
    EXPECT_EQ(written.fields(0).order(), 1) << "Maker moved back";
    // The input is looked up again because the cell may have been given a new one after the write.
    order = qobject_cast<form::NumberInputField *>(form->cell(0, UserFieldColumn::order)->content());
    ASSERT_TRUE(order);
    EXPECT_EQ(order->model().shownText(), "1") << "the cell shows the record's value";
    testing_support::saveScreenshot(&window, QStringLiteral("user_field_grid_user_text"));
}

TEST(BuildUserFieldFormGui, ReadOnlyWithoutPermission)
{
    auto controller = attributeSetRecord("AttributeType: ObjectType_AssetInspection "
                                         "Fields { FieldName: \"UserList1\" Order: 0 Required: true "
                                         "ListValue { CodeListID: 4 CodeListDescription: \"Colours\" } }");
    testing_support::ScopedRecordStateFeed feed(controller);
    meta::FieldState fieldState(attributeSetField(), controller);
    QWidget window;
    window.resize(1320, 420);
    auto *form = new BuildUserFieldForm(
        new BuildUserFieldFormState({"User List Fields", "UserList", "User List"},
                                    BuildUserFieldFormState::bindingFor(fieldState), userListLoader(),
                                    {.canEdit = false, .showResizableColumns = true}),
        &window);
    form->resize(window.size());
    window.show();
    testing_support::processPendingEvents();

    // The loader returns two lists, so the form state holds one entry more than was loaded.
    ASSERT_EQ(form->state().listValues().size(), 3u);
    auto *grid = qobject_cast<lists::datatable::SFDataGridTable *>(form->table());
    ASSERT_TRUE(grid) << "the resizable grid of the device setting";
    EXPECT_TRUE(grid->options().disableHover);
    auto *box = qobject_cast<QCheckBox *>(form->cell(0, UserFieldColumn::required)->content());
    ASSERT_TRUE(box);
    // The stored value must still be visible: the box is ticked and disabled at once.
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    auto *frame = qobject_cast<QFrame *>(form->cell(0, UserFieldColumn::label)->content());
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->property("lighterBorder").toBool());
    auto *order = qobject_cast<form::NumberInputField *>(form->cell(0, UserFieldColumn::order)->content());
    ASSERT_TRUE(order);
    EXPECT_TRUE(order->model().readOnly());
    // The step is made on the model itself, past any disabled widget, to show that the model
    // refuses it too.
    order->model().up();
    auto *hint = qobject_cast<form::BuildTextFieldCell *>(form->cell(0, UserFieldColumn::hintText)->content());
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->model().options().isReadOnly);
    // Pending events are processed before the last check, so a write that was merely delayed would
    // be noticed.
    testing_support::processPendingEvents();
    EXPECT_TRUE(feed.dispatched.empty()) << "nothing changes the record";
    testing_support::saveScreenshot(&window, QStringLiteral("user_field_grid_read_only_lists"));
}

TEST(BuildUserFieldFormGui, ConditionCellsAppearOnceTheRowHasACaption)
{
    // The condition type is a weighted average, and the first field has a caption, a list and a
    // weight. The rows after it have no caption and serve as the opposite case.
    auto controller = attributeSetRecord("AttributeType: ObjectType_Asset ConditionType: ConditionType_WeightedAverage "
                                         "Fields { FieldName: \"Attribute1\" Caption: \"Roof\" "
                                         "WeightedValue { CodeListID: 4 CodeListDescription: \"Colours\" Weight: 2 } }");
    testing_support::ScopedRecordStateFeed feed(controller);
    meta::FieldState fieldState(attributeSetField(), controller);
    QWidget window;
    window.resize(1320, 420);
    auto *form = new BuildUserFieldForm(
        new BuildUserFieldFormState({"Condition Attributes", "Attribute", "Condition Attribute"},
                                    BuildUserFieldFormState::bindingFor(fieldState), userListLoader(),
                                    {.canEdit = true}),
        &window);
    form->resize(window.size());
    window.show();
    testing_support::processPendingEvents();

    auto *weight = qobject_cast<form::BuildTextFieldCell *>(form->cell(0, UserFieldColumn::weight)->content());
    ASSERT_TRUE(weight);
    // The stored weight 2 is shown with one decimal.
    EXPECT_EQ(weight->textController().text(), "2.0");
    ASSERT_TRUE(form->cell(0, UserFieldColumn::conditionList)->content());
    // Without a caption the cell exists but has no content, so the test asks for the content and
    // not for the cell.
    EXPECT_FALSE(form->cell(1, UserFieldColumn::weight)->content());
    EXPECT_FALSE(form->cell(1, UserFieldColumn::conditionList)->content());

    auto *label = qobject_cast<form::BuildTextFieldCell *>(form->cell(1, UserFieldColumn::label)->content());
    ASSERT_TRUE(label && label->editor());
    label->editor()->setFocus();
    QTest::keyClicks(label->editor(), QStringLiteral("Wall"));
    testing_support::processPendingEvents();
    EXPECT_TRUE(form->cell(1, UserFieldColumn::weight)->content()) << "at the redraw after the caption";
    EXPECT_TRUE(form->cell(1, UserFieldColumn::conditionList)->content());
    // The name comes from the row and not from the position in the set: row 1 gives Attribute2.
    EXPECT_EQ(writtenSet(feed, fieldState).fields(1).fieldname(), "Attribute2");
    testing_support::saveScreenshot(&window, QStringLiteral("user_field_grid_condition_attributes"));
}

// On a page narrower than its columns the grid shows all its rows and a horizontal scroll bar
// that brings the "Hint Text" column into view.
TEST(BuildUserFieldFormGui, ANarrowPageScrollsTheColumnsAcrossAndShowsEveryRow)
{
    // The set has no fields at all, so each row shown is an unused one.
    auto controller = attributeSetRecord("AttributeID: 1 AttributeDescription: \"Pumps\" AttributeType: ObjectType_AssetType");
    testing_support::ScopedRecordStateFeed feed(controller);
    meta::FieldState fieldState(attributeSetField(), controller);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *form = new BuildUserFieldForm(
        new BuildUserFieldFormState({"User Text Fields", "UserText", "User Text"},
                                    BuildUserFieldFormState::bindingFor(fieldState), userListLoader(),
                                    {.canEdit = true}),
        &window);
    layout->addWidget(form);
    // The stretch takes the spare height below the form, so the form is not pulled to the full 800
    // pixels.
    layout->addStretch();
    // The width of 600 is less than half of the 1320 used by the other tests, which makes the
    // columns too wide for the page.
    window.resize(600, 800);
    window.show();
    testing_support::processPendingEvents();

    QScrollArea *scroll = form->scrollArea();
    const QScrollBar *across = scroll->horizontalScrollBar();
    EXPECT_TRUE(across->isVisible() && across->maximum() > 0) << "the columns reach past the page";
    // A viewport at least as high as the table means that no row needs vertical scrolling.
    EXPECT_GE(scroll->viewport()->height(), form->table()->height()) << "every row shows";
    UserFieldCell *hint = form->cell(9, UserFieldColumn::hintText);
    ASSERT_TRUE(hint);
    // The bar is fetched again because across points to a const object and cannot be moved through
    // that pointer.
    scroll->horizontalScrollBar()->setValue(across->maximum());
    testing_support::processPendingEvents();
    // The cell's corner is translated into viewport coordinates, where the scroll offset is
    // already included. The whole rectangle has to lie inside, so a cell that is partly cut off
    // fails the test.
    const QRect shown(hint->mapTo(scroll->viewport(), QPoint(0, 0)), hint->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "the last row's hint cell scrolls into view";
    testing_support::saveScreenshot(&window, QStringLiteral("user_field_grid_narrow_page"));
}

} // namespace build_user_field_form_gui_test
