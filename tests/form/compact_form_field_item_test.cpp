/*
 * Builds real form rows on a page and measures what they do: where label, input box and action bar
 * land in the stacked and compact layouts, what a long press reports, and which pixels the frame
 * paints. The fixture lays out three rows, and a recorder stands in for the snack bar presenter so
 * that a message becomes a string to compare. Presses are timed by a fake clock. Painting is
 * compared with a reference image drawn in one go, and a restyled row with a row built with the
 * wanted flags.
 */
#include "form/compact_form_field_item.h"
#include "form/record_button_decoration.h"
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
#include <QImage>
#include <QLabel>
#include <QPainter>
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
    // Installing the presenter returns the one it replaces, which is kept for the destructor. The
    // lambda holds this object's address, so the recorder must stay where it was made; calls is
    // declared before m_previous and therefore exists before the lambda can run.
    RecordingSnackBars()
        : m_previous(widgets::setSnackBarPresenter([this](QWidget *, const QString &text) {
              calls.push_back(QStringLiteral("show ") + text);
          }))
    {
    }
    // Puts the earlier presenter back before the members go, so that no message reaches a recorder
    // that is gone.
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
        // Only this row gets both a field state and an action bar, which is why the tests measure
        // it; the last row has neither.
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
        // Lets the pending layout and show events run, since the tests read geometry right
        // afterwards.
        QCoreApplication::processEvents();
    }

    QWidget page;
    RecordingSnackBars snackBars;
    std::shared_ptr<meta::FieldState> notes;
    std::shared_ptr<meta::FieldState> description;
    // Owned by the page, which takes it over when it is added to the layout.
    CompactFormFieldItem *first = nullptr;
};

// Maps the top left corner through the parents in between, which pos() would not do. The ancestor
// has to be a parent of the widget, near or far.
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
    // QRect::bottom() is the last pixel row inside the label, so 1 leads to the first one below it
    // and 8 is the gap. A label at y 0 with height 20 ends at 19 and puts the box at 28.
    EXPECT_EQ(box.y(), label->geometry().bottom() + 1 + 8);
    // The right inset is twice the left one: a row 600 wide leaves a box of 570 starting at 10.
    EXPECT_EQ(first->width() - (box.x() + box.width()), 20);
    const QWidget *input = first->findChild<TextInput *>();
    ASSERT_TRUE(input);
    // The frame's line takes one pixel on each side, so a box of 570 by 48 holds an input of 568
    // by 46.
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
    // Measured from the row and not from the box's own parent, hence offsetIn; 212 is the column's
    // width of 200 and 12 more.
    EXPECT_EQ(offsetIn(box, first), QPoint(212, 8));
    // x plus width is the first pixel past the frame, so the gap is 3: a frame at 212 that is 380
    // wide puts the bar at 595.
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
    // Bare means that neither the framed inner part, nor the frame, nor the action bar handed in
    // is found in the row.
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
    QWidget *editor = input->editor();
    ASSERT_NE(editor, nullptr);
    QWidget *target = editor;
    // A scroll area receives mouse events through its viewport, so a press sent to the area itself
    // would miss the path a real one takes.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(editor))
        target = area->viewport();
    const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();

    QTest::mousePress(target, Qt::LeftButton);
    // With a hold of 800 ms the button is released after 400. The full hold that follows would
    // bring out a timer left running by the release.
    clock.advance(meta::Duration(hold / 2));
    QTest::mouseRelease(target, Qt::LeftButton);
    clock.advance(meta::Duration(hold));
    EXPECT_TRUE(snackBars.calls.empty()) << "a short press shows nothing";

    QTest::mousePress(target, Qt::LeftButton);
    clock.advance(meta::Duration(hold));
    // Checked before the release: the text has to appear while the button is still down. The list
    // holds one entry, so the short press added none.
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
    // Twice the hold, so that silence cannot come from a press that was too short.
    clock.advance(meta::Duration(QGuiApplication::styleHints()->mousePressAndHoldInterval() * 2));
    EXPECT_TRUE(snackBars.calls.empty());
}

namespace compact_form_field_item_test {

// The frame as one antialiased rounded rect: what the input frame has always painted.
QImage framePaintedWhole(QSize size, QRect box, QPoint shift, QRgb background, bool readOnly)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.translate(shift);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(theme::grey300), 1));
    painter.setBrush(readOnly ? QBrush(QColor::fromRgba(theme::grey200)) : QBrush(Qt::NoBrush));
    // Half a pixel inwards puts the middle of the one-pixel line on pixel centres: a box 12 wide
    // is drawn from 0.5 to 11.5, so the straight sides cover columns 0 and 11 fully and do not
    // blur over two.
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    return image;
}

// Prepares the same canvas as the reference but hands over the painter without a render hint, so
// smooth corners have to come from the painting function itself. Format, fill and shift must match
// the reference, or the images differ for reasons that have nothing to do with the frame.
QImage framePainted(QSize size, QRect box, QPoint shift, QRgb background, bool readOnly)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.translate(shift);
    paintRecordButtonDecoration(painter, box, readOnly);
    return image;
}

} // namespace compact_form_field_item_test

TEST(RecordButtonDecorationTest, TheFramePaintsTheSamePixelsAsOneRoundedRect)
{
    using namespace compact_form_field_item_test;
    struct Case {
        QRect box;
        QPoint shift;
        QRgb background;
    };
    // Sizes around the corners' squares, a wide row's frame, a shifted painter and a box off
    // the origin, on white, on a highlight and on a clear image.
    const Case cases[] = {{QRect(0, 0, 12, 12), {}, 0xFFFFFFFF},   {QRect(0, 0, 13, 40), {}, 0xFFFFFFFF},
                          {QRect(2, 3, 11, 30), {}, 0xFFFFFFFF},   {QRect(5, 4, 600, 48), {3, 7}, 0xFFE3F2FD},
                          {QRect(0, 0, 301, 57), {1, 0}, 0x00000000}, {QRect(1, 1, 40, 13), {}, 0xFFFAFAFA}};
    for (const Case &c : cases) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.box.x() << "," << c.box.y() << " " << c.box.width() << "x"
                                            << c.box.height() << " read-only " << readOnly);
            // Leaves room around the frame, so that stray pixels outside it are compared too. The
            // box at 5,4 of 600 by 48 has right 604 and bottom 51, giving 616 by 63; shifted by
            // 3,7 it still fits.
            const QSize size(c.box.right() + 12, c.box.bottom() + 12);
            EXPECT_TRUE(framePainted(size, c.box, c.shift, c.background, readOnly) ==
                        framePaintedWhole(size, c.box, c.shift, c.background, readOnly));
        }
    }
    // A scaled painter (a high-density screen) paints the rounded rect as it is.
    QImage scaled(QSize(80, 80), QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::white);
    QImage whole = scaled;
    {
        // The inner block ends both painters before the images are compared. At 1.5 the box of 40
        // by 30 covers 60 by 45 of the 80 by 80 pixels.
        QPainter painter(&scaled);
        painter.scale(1.5, 1.5);
        paintRecordButtonDecoration(painter, QRect(0, 0, 40, 30), true);
        QPainter reference(&whole);
        reference.scale(1.5, 1.5);
        reference.setRenderHint(QPainter::Antialiasing);
        reference.setPen(QPen(QColor::fromRgba(theme::grey300), 1));
        reference.setBrush(QColor::fromRgba(theme::grey200));
        reference.drawRoundedRect(QRectF(0, 0, 40, 30).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    EXPECT_TRUE(scaled == whole);
}

// A drop-down row turned read-only keeps its inner part and hides the arrow there; it then looks
// as the row made read-only does, and shows the arrow again once editable. A row made read-only
// takes the arrow in place once editable, and looks as the row made editable does.
TEST_F(CompactFormFieldItemTest, ADropDownRowHidesOrTakesItsArrowInPlaceAndLooksAsOneMadeReadOnlyOrEditable)
{
    struct Row {
        QWidget page;
        CompactFormFieldItem *item = nullptr;
        QLabel *input = nullptr;
        QWidget *label = nullptr;
    };
    const auto make = [](Row &row, CompactFormFieldItem::Flags flags) {
        auto *layout = new QVBoxLayout(&row.page);
        row.input = new QLabel(QStringLiteral("Day shift"));
        row.label = theme::formFieldItemLabel(QStringLiteral("Crew"));
        row.item = new CompactFormFieldItem(row.label, row.input, flags);
        layout->addWidget(row.item);
        layout->addStretch();
        row.page.resize(640, 120);
        row.page.show();
        QCoreApplication::processEvents();
    };
    // The arrow's show or hide lays out its part, which then asks the row for a layout, and
    // the row the page, each in a pass of the event loop of its own.
    const auto settle = [] {
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::processEvents();
    };
    // Both sets ask for the arrow; readOnly alone makes the difference between showing and hiding
    // it.
    const CompactFormFieldItem::Flags editable{.showDropDownArrow = true};
    const CompactFormFieldItem::Flags readOnly{.readOnly = true, .showDropDownArrow = true};
    Row turned;
    Row madeReadOnly;
    Row madeEditable;
    make(turned, editable);
    make(madeReadOnly, readOnly);
    make(madeEditable, editable);
    // Held across the restyles below to tell keeping the part from building an equal one.
    CompactFormFieldItemInput *inner = turned.item->framedInput();
    ASSERT_TRUE(inner);
    const DropDownArrow *arrow = inner->findChild<DropDownArrow *>();
    ASSERT_TRUE(arrow);

    // Compares where the box and the input are, the fill and the rendered row. The input is
    // measured in the item's coordinates because its parent differs: in a row made editable it
    // sits in the inner part, in one made read-only it does not.
    const auto expectSame = [](const Row &a, const Row &b, const char *step) {
        EXPECT_EQ(a.item->inputBoxRect(), b.item->inputBoxRect()) << step;
        EXPECT_EQ(a.input->geometry().translated(a.input->parentWidget()->mapTo(a.item, QPoint())),
                  b.input->geometry().translated(b.input->parentWidget()->mapTo(b.item, QPoint())))
            << step;
        EXPECT_EQ(a.item->inputBoxFill(), b.item->inputBoxFill()) << step;
        EXPECT_EQ(a.item->grab().toImage(), b.item->grab().toImage()) << step;
    };

    // Asked before restyle, and asserted, so the test stops here if the row cannot take the new
    // flags in place.
    ASSERT_TRUE(turned.item->restylesInPlace(readOnly, nullptr));
    turned.item->restyle(turned.label, readOnly, nullptr);
    settle();
    EXPECT_EQ(turned.item->framedInput(), inner) << "the inner part is kept";
    EXPECT_TRUE(arrow->isHidden());
    expectSame(turned, madeReadOnly, "read-only");

    ASSERT_TRUE(turned.item->restylesInPlace(editable, nullptr));
    turned.item->restyle(turned.label, editable, nullptr);
    settle();
    EXPECT_TRUE(arrow->isVisible());
    expectSame(turned, madeEditable, "editable again");

    // A row made read-only frames its input itself, without the arrow: once editable it takes
    // the arrow beside the input, which stays where it is.
    QWidget *inputParent = madeReadOnly.input->parentWidget();
    ASSERT_TRUE(madeReadOnly.item->restylesInPlace(editable, nullptr));
    madeReadOnly.item->restyle(madeReadOnly.label, editable, nullptr);
    settle();
    EXPECT_EQ(madeReadOnly.input->parentWidget(), inputParent) << "the input is not moved";
    EXPECT_FALSE(madeReadOnly.item->framedInput());
    expectSame(madeReadOnly, madeEditable, "made read-only, then editable");
    ASSERT_TRUE(madeReadOnly.item->restylesInPlace(readOnly, nullptr));
    madeReadOnly.item->restyle(madeReadOnly.label, readOnly, nullptr);
    settle();
    // None of the earlier rows is still as it was when made read-only, so a fresh one serves for
    // comparison.
    Row another;
    make(another, readOnly);
    expectSame(madeReadOnly, another, "and read-only again");
}
