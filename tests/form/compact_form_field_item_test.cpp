#include "form/compact_form_field_item.h"
#include "form/simple_text_editing_input.h"
#include "form/text_input.h"
#include "form/theme_stand_in.h"

#include "form_fixture.h"
#include "meta/runtime/provider.h"
#include "support/fake_clock.h"
#include "support/screenshot.h"
#include "widgets/widget_hooks.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QLabel>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace form;

namespace {

// Records the snack bars shown while it lives.
class RecordingSnackBars {
public:
    RecordingSnackBars()
        : m_previous(widgets::setSnackBarPresenter([this](QWidget *, const QString &text) {
              calls.push_back(QStringLiteral("show ") + text);
          }))
    {
    }
    ~RecordingSnackBars() { widgets::setSnackBarPresenter(m_previous); }
    std::vector<QString> calls;

private:
    widgets::SnackBarPresenter m_previous;
};

class CompactFormFieldItemTest : public testing_support::FormFixture {
protected:

    // A page of three rows: a changed text field, a read-only one and a code-list-like
    // field with the drop-down arrow.
    void buildPage()
    {
        auto *layout = new QVBoxLayout(&page);
        notes = fieldState("AssetNotes");
        description = fieldState("AssetDescription", {.readOnly = true});
        setRecord({{"AssetDescription", valueOf(*description, std::string("Pump station 4"))},
                   {"AssetNotes", valueOf(*notes, std::string("Inspected in spring"))}});
        auto *bar = new QToolButton;
        bar->setObjectName(QStringLiteral("actionBar"));
        bar->setText(QStringLiteral("⋮"));
        first = new CompactFormFieldItem(theme::formFieldItemLabel(QStringLiteral("Asset notes")),
                                         new TextInput(*notes), {.highlighted = true}, notes.get(), bar);
        layout->addWidget(first);
        layout->addWidget(new CompactFormFieldItem(theme::formFieldItemLabel(QStringLiteral("Asset description"), true),
                                                   new TextInput(*description), {.readOnly = true}, description.get()));
        layout->addWidget(new CompactFormFieldItem(theme::formFieldItemLabel(QStringLiteral("Crew")),
                                                   new QLabel(QStringLiteral("Day shift")),
                                                   {.showDropDownArrow = true}));
        layout->addStretch();
        page.resize(640, 320);
        page.show();
        QCoreApplication::processEvents();
    }

    QWidget page;
    RecordingSnackBars snackBars;
    std::shared_ptr<meta::FieldState> notes;
    std::shared_ptr<meta::FieldState> description;
    CompactFormFieldItem *first = nullptr;
};

QPoint offsetIn(const QWidget *widget, const QWidget *ancestor) { return widget->mapTo(ancestor, QPoint(0, 0)); }

} // namespace

TEST_F(CompactFormFieldItemTest, StackedLayoutPutsTheLabelAboveTheInsetInput)
{
    buildPage();
    ASSERT_FALSE(first->compactView());
    const QWidget *label = first->findChild<QWidget *>(QStringLiteral("formFieldItemLabel"));
    ASSERT_TRUE(label);
    // The item frames the input itself: the box is where the input sits, inside the frame's line.
    const QRect box = first->inputBoxRect();
    EXPECT_EQ(box.x(), 10);
    EXPECT_EQ(box.y(), label->geometry().bottom() + 1 + 8);
    EXPECT_EQ(first->width() - (box.x() + box.width()), 20);
    const QWidget *input = first->findChild<TextInput *>();
    ASSERT_TRUE(input);
    EXPECT_EQ(input->geometry(), box.marginsRemoved(QMargins(1, 1, 1, 1)));
    EXPECT_EQ(first->findChild<QWidget *>(QStringLiteral("actionBar")), nullptr)
        << "the label row carries the action bar in this layout";
    testing_support::saveScreenshot(&page, QStringLiteral("compact_form_field_item_stacked"));
}

TEST_F(CompactFormFieldItemTest, CompactLayoutPutsTheLabelInAColumnAndTheActionBarBesideTheInput)
{
    setCompactView(true);
    buildPage();
    ASSERT_TRUE(first->compactView());
    const QWidget *labelColumn = first->findChild<QWidget *>(QStringLiteral("labelColumn"));
    const QWidget *box = first->findChild<QWidget *>(QStringLiteral("inputBox"));
    const QWidget *bar = first->findChild<QWidget *>(QStringLiteral("actionBar"));
    const QWidget *frame = first->findChild<QWidget *>(QStringLiteral("RecordButtonDecoration"));
    ASSERT_TRUE(labelColumn && box && bar && frame);
    EXPECT_EQ(labelColumn->width(), 200);
    EXPECT_EQ(offsetIn(box, first), QPoint(212, 8));
    EXPECT_EQ(offsetIn(bar, first).x(), offsetIn(frame, first).x() + frame->width() + 3);
    EXPECT_EQ(offsetIn(bar, box).y(), 6);
    EXPECT_EQ(box->width() - (offsetIn(bar, box).x() + bar->width()), 15);
    const QWidget *label = labelColumn->findChild<QWidget *>(QStringLiteral("formFieldItemLabel"));
    EXPECT_EQ(offsetIn(label, labelColumn).y(), 7);
    testing_support::saveScreenshot(&page, QStringLiteral("compact_form_field_item_compact"));
}

TEST_F(CompactFormFieldItemTest, CompactLayoutWithHideDecorationShowsTheBareInput)
{
    setCompactView(true);
    auto *bar = new QToolButton;
    bar->setObjectName(QStringLiteral("actionBar"));
    CompactFormFieldItem item(theme::formFieldItemLabel(QStringLiteral("Bare")), new QLabel(QStringLiteral("x")),
                              {.hideDecoration = true}, nullptr, bar);
    QCoreApplication::processEvents(); // lets the unused action bar go
    EXPECT_EQ(item.framedInput(), nullptr);
    EXPECT_EQ(item.findChild<QWidget *>(QStringLiteral("actionBar")), nullptr);
    EXPECT_EQ(item.findChild<QWidget *>(QStringLiteral("RecordButtonDecoration")), nullptr);
}

TEST_F(CompactFormFieldItemTest, ALongPressOnAFieldShowsItsPathInPlaceOfTheSnackBar)
{
    testing_support::FakeClock clock;
    buildPage();
    auto *input = first->findChild<TextInput *>();
    ASSERT_NE(input, nullptr);
    QWidget *editor = input->editor()->editor();
    ASSERT_NE(editor, nullptr);
    QWidget *target = editor;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(editor))
        target = area->viewport();
    const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();

    QTest::mousePress(target, Qt::LeftButton);
    clock.advance(meta::Duration(hold / 2));
    QTest::mouseRelease(target, Qt::LeftButton);
    clock.advance(meta::Duration(hold));
    EXPECT_TRUE(snackBars.calls.empty()) << "a short press shows nothing";

    QTest::mousePress(target, Qt::LeftButton);
    clock.advance(meta::Duration(hold));
    EXPECT_EQ(snackBars.calls, std::vector<QString>{QStringLiteral("show AssetNotes")});
    QTest::mouseRelease(target, Qt::LeftButton);
}

TEST_F(CompactFormFieldItemTest, ALongPressWithoutFieldStateShowsNothing)
{
    testing_support::FakeClock clock;
    auto *layout = new QVBoxLayout(&page);
    auto *input = new QLabel(QStringLiteral("plain"));
    layout->addWidget(new CompactFormFieldItem(nullptr, input, {}));
    page.show();
    QTest::mousePress(input, Qt::LeftButton);
    clock.advance(meta::Duration(QGuiApplication::styleHints()->mousePressAndHoldInterval() * 2));
    EXPECT_TRUE(snackBars.calls.empty());
}
