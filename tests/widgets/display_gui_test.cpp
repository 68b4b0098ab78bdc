/*
 * Checks display widgets mostly by comparison: a label is set beside a plain QLabel or a
 * hand-built layout, and their sizes, heights for given widths and painted pixels must agree.
 * Behaviour that depends on time runs on a fake clock, so a long press needs no real waiting.
 * Calls that would open text, errors or snack bars are caught by presenters put in place for one
 * test; these refer to local variables, so the earlier presenter is put back at the end. Settings
 * are changed before the widgets that should follow them are made.
 */
#include "widgets_fixture.h"

#include "support/fake_clock.h"
#include "support/screenshot.h"
#include "widgets/display/display_panels.h"
#include "widgets/display/form_field_label.h"
#include "widgets/display/loadable_text_field.h"
#include "widgets/display/wrapping_label.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/image_icon.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/theme/theme_installer.h"
#include "widgets/widget_hooks.h"

#include "meta/results/err.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using namespace widgets;
using widgets_testing::setSetting;

// Installs the theme before a test makes its widgets, since the tests compare colours and fonts.
class DisplayGuiTest : public widgets_testing::WidgetsTest {
protected:
    DisplayGuiTest() { installTheme(getMiravoltThemData()); }
};

// An icon is resolved in steps: an image for a type that has one, otherwise the default widget
// given by the caller, otherwise a general glyph. ObjectType_Location serves for the last two,
// once without a default and once with one.
TEST_F(DisplayGuiTest, ObjectTypeIconsDrawTheirImagesOrTheDefault)
{
    QWidget page;
    auto *row = new QHBoxLayout(&page);
    auto *request = new ObjectTypeIcon(miravolt_api::ObjectType_Request, {.size = 32, .completed = true});
    auto *asset = new ObjectTypeIcon(miravolt_api::ObjectType_Asset, {.size = 32});
    auto *attributes = new ObjectTypeIcon(miravolt_api::ObjectType_AttributeSet, {.size = 32});
    auto *fallback = new ObjectTypeIcon(miravolt_api::ObjectType_Location, {.size = 32});
    auto *given = new QLabel("?");
    auto *withDefault = new ObjectTypeIcon(miravolt_api::ObjectType_Location, {.defaultIcon = given});
    // The casts give the list a single element type, which the loop needs to deduce what it runs
    // over.
    for (QWidget *w : {static_cast<QWidget *>(request), static_cast<QWidget *>(asset), static_cast<QWidget *>(attributes),
                       static_cast<QWidget *>(fallback), static_cast<QWidget *>(withDefault)})
        row->addWidget(w);
    // The cast gives null for another kind of icon, so the assertion tells a real image from the
    // fallback glyph.
    auto *image = qobject_cast<ImageIcon *>(request->icon());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->assetPath(), "images/icons/request_completed.png");
    EXPECT_TRUE(image->loaded());
    EXPECT_EQ(image->size(), QSize(32, 32));
    auto *glyph = qobject_cast<GlyphIcon *>(fallback->icon());
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->glyph(), materialIcon("indeterminate_check_box"));
    // The caller's own widget must be used, not one built to look like it, hence the comparison of
    // pointers.
    EXPECT_EQ(withDefault->icon(), given);
    page.show();
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(&page, "object_type_icons");
}

// A required label gets a star, but a blank text stays empty and gets none. Help text first
// appears as a tooltip button; with the two settings below switched on, a new label shows it as
// small text beneath and drops its action bar.
TEST_F(DisplayGuiTest, LabelsStarsHelpTextAndActionBar)
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *required = new FormFieldItemLabel("Asset name", {.required = true, .actionBar = new QLabel("actions")});
    auto *blank = new FormFieldItemLabel(" ", {.required = true});
    auto *withIcon = new FormFieldItemLabel("Status", {.helpText = QString("The state of the asset")});
    column->addWidget(required);
    column->addWidget(blank);
    column->addWidget(withIcon);
    EXPECT_EQ(required->label()->text(), "Asset name *");
    EXPECT_TRUE(required->actionBar());
    EXPECT_EQ(blank->label()->text(), "");
    EXPECT_TRUE(withIcon->helpTooltip());
    EXPECT_FALSE(withIcon->helpLabel());

    // Set after the first three labels were made and checked, so those cover the default settings
    // and the next label covers the changed ones.
    setSetting(&meta::showHelpText, true);
    setSetting(&meta::showCompactView, true);
    auto *under = new FormFieldItemLabel("Status", {.helpText = QString("The state of the asset"), .actionBar = new QLabel("x")});
    column->addWidget(under);
    ASSERT_TRUE(under->helpLabel());
    EXPECT_EQ(under->helpLabel()->font().pixelSize(), 12);
    EXPECT_EQ(under->helpLabel()->palette().color(QPalette::WindowText).rgba(), 0xFF757575u);
    EXPECT_FALSE(under->actionBar());
    page.show();
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(&page, "form_field_labels");

    std::vector<QString> opened;
    // The opener is replaced to record the text and show nothing. The returned one is kept because
    // it must be put back before the local list goes out of scope.
    FormattedTextOpener previous = setFormattedTextOpener([&](QWidget *, const QString &t) { opened.push_back(t); });
    // This label was made before the settings changed and still has its tooltip button, so there
    // is something to click.
    QTest::mouseClick(withIcon->helpTooltip(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<QString>{"The state of the asset"});
    setFormattedTextOpener(previous);
}

// A bar as a record row's menu: a padded box with a tool button at its right.
QWidget *menuLikeBar()
{
    // Made without a parent, so the label or layout that receives the bar takes it over.
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 10, 20, 0);
    // The stretch takes up the spare width and so pushes the button to the right edge.
    layout->addStretch(1);
    auto *button = new QToolButton(bar);
    button->setAutoRaise(true);
    button->setIcon(QIcon(glyphPixmap(materialIcon("more_vert"), 20, Qt::black)));
    layout->addWidget(button);
    return bar;
}

// The label must match a hand-built pair of text and bar in size, geometry and pixels. This is
// checked when shown, with the bar hidden and with it shown again, both for a bar given at
// construction and for one added later.
TEST_F(DisplayGuiTest, APlainLabelWithABarLiesAndPaintsAsItsTextInALabelOfItsOwnBesideTheBar)
{
    // A plain label shows its text itself with the bar as a child, laid out and painted as its
    // text in a label of its own beside the bar: each case against that box of two, made by hand.
    const QString longText = QStringLiteral("Estimated remaining useful life of the asset in years");
    const struct {
        const char *name;
        QString text;
        bool required;
        // True when the bar is added through setActionBar() after the page has been shown, which
        // forces a label already laid out to make room.
        bool later;
        int width;
        // False gives a small text label as the bar, for the case where the wrapped text is the
        // taller of the two.
        bool menuBar;
    } cases[] = {
        {"short, made with the menu", "Status", false, false, 420, true},
        {"short, given the menu once shown", "Status", false, true, 420, true},
        {"wrapping, made with the menu", longText, true, false, 200, true},
        {"wrapping, given the menu once shown", longText, true, true, 200, true},
        {"a blank label", " ", true, true, 300, true},
        {"a lower bar than the text", longText, false, false, 160, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        // Lets show() run the full layout without putting a window on the screen.
        page.setAttribute(Qt::WA_DontShowOnScreen);
        // The width decides where the text wraps. The long text wraps at 200 px, while "Status"
        // stays on one line at 420.
        page.setFixedWidth(c.width);
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Makes a new bar on every call. The label and the reference each need their own, as a
        // widget can have only one parent.
        const auto bar = [&c]() -> QWidget * { return c.menuBar ? menuLikeBar() : new QLabel(QStringLiteral("x")); };
        auto *label = new FormFieldItemLabel(c.text, {.required = c.required, .actionBar = c.later ? nullptr : bar()});
        column->addWidget(label);
        auto *reference = new QWidget;
        auto *row = new QHBoxLayout(reference);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The reference takes its text from the same function that adds the star, and its font and
        // colour from the label, so a mismatch below points to layout or painting and not to
        // different input.
        auto *text = new WrappingLabel(formFieldLabelText(c.text, c.required));
        text->setFont(label->font());
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, label->palette().color(QPalette::WindowText));
        text->setPalette(palette);
        text->setContentsMargins(10, 8, 10, 0);
        // With 3 for the text and 0 for the bar, the spare width goes to the text and the bar
        // keeps to its own size at the right.
        row->addWidget(text, 3);
        QWidget *referenceBar = bar();
        row->addWidget(referenceBar, 0, Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(reference);
        page.show();
        testing_support::processPendingEvents();
        if (c.later) {
            // The page is already laid out by now. The event run that follows lets the new bar
            // take its place before anything is compared.
            label->setActionBar(bar());
            testing_support::processPendingEvents();
        }
        ASSERT_TRUE(label->actionBar());
        // No inner label is created for the text, even with a bar: label() returns the widget
        // itself.
        EXPECT_EQ(label->label(), label) << "the text stays in the label";
        EXPECT_EQ(label->actionBar()->parentWidget(), label);
        EXPECT_TRUE(label->actionBar()->isVisible());
        // Compares the two from the outside in: hints, heights, actual size, the text's box, the
        // bar's box and finally the pixels. An early mismatch usually explains the later ones.
        const auto same = [&](const char *step) {
            SCOPED_TRACE(step);
            EXPECT_EQ(label->sizeHint(), reference->sizeHint());
            EXPECT_EQ(label->minimumSizeHint(), reference->minimumSizeHint());
            // An ASSERT inside a lambda leaves only the lambda, so the remaining steps of the case
            // still run.
            ASSERT_EQ(label->hasHeightForWidth(), reference->hasHeightForWidth());
            for (int width : {120, 200, 420})
                if (reference->hasHeightForWidth()) {
                    EXPECT_EQ(label->heightForWidth(width), reference->heightForWidth(width)) << width;
                }
            EXPECT_EQ(label->size(), reference->size());
            // The label's text area must equal the reference text's box without its margins. If
            // that box starts at (0, 0), the margins of 10 and 8 put the text area at (10, 8). The
            // room for the bar must not be counted as text area.
            EXPECT_EQ(label->contentsRect(), text->geometry().marginsRemoved(text->contentsMargins()));
            EXPECT_EQ(label->actionBar()->geometry(), referenceBar->geometry());
            EXPECT_EQ(label->grab().toImage(), reference->grab().toImage());
        };
        same("shown");
        // A row's menu no command is left for is hidden with its room kept.
        for (const bool retain : {true}) {
            for (QWidget *each : {label->actionBar(), referenceBar}) {
                // sizePolicy() returns a copy, so the changed policy has to be set again to take
                // effect.
                QSizePolicy policy = each->sizePolicy();
                policy.setRetainSizeWhenHidden(retain);
                each->setSizePolicy(policy);
                each->hide();
            }
            testing_support::processPendingEvents();
            same(retain ? "hidden, its room kept" : "hidden");
            // Both bars come back together, so this step shows that hiding left nothing behind in
            // the label's layout.
            label->actionBar()->show();
            referenceBar->show();
            testing_support::processPendingEvents();
            same("shown again");
        }
    }
}

// Each change is made to both labels and the full comparison is run again, so a measure kept from
// before the change shows up as a mismatch. The changes add up: the short text at the end is still
// measured with the 30 px font, the margins and the indent.
TEST_F(DisplayGuiTest, AWrappingLabelAnswersAsAPlainOneAfterEveryChange)
{
    const QString longText = QStringLiteral("Estimated remaining useful life of the asset in years");
    widgets::WrappingLabel cached(longText);
    // A second label of the same text shares the measures of the first until its look differs.
    widgets::WrappingLabel twin(longText);
    QLabel plain(longText);
    // A plain QLabel does not wrap unless told to, and without wrapping it has no height that
    // depends on width.
    plain.setWordWrap(true);
    const auto same = [&](const char *step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(cached.sizeHint(), plain.sizeHint());
        EXPECT_EQ(cached.minimumSizeHint(), plain.minimumSizeHint());
        // 60 and 120 come twice, with other widths in between. A repeated question must get the
        // same answer as the first, whether it is measured anew or remembered, and the widths are
        // out of order on purpose.
        for (int width : {60, 120, 400, 60, 37, 900, 120})
            EXPECT_EQ(cached.heightForWidth(width), plain.heightForWidth(width)) << width;
    };
    same("first");
    // The twin is asked before the first label changes, while the two still have text and look in
    // common.
    EXPECT_EQ(twin.sizeHint(), plain.sizeHint());
    EXPECT_EQ(twin.heightForWidth(120), plain.heightForWidth(120));
    // The text through the non-virtual setter, the font and the margins.
    cached.setText(longText + longText);
    plain.setText(longText + longText);
    same("text");
    QFont bigger = cached.font();
    bigger.setPixelSize(30);
    cached.setFont(bigger);
    plain.setFont(bigger);
    same("font");
    cached.setContentsMargins(20, 0, 20, 0);
    plain.setContentsMargins(20, 0, 20, 0);
    same("margins");
    cached.setIndent(12);
    plain.setIndent(12);
    same("indent");
    // A short text fits on one line from some width on; narrower widths still wrap it.
    cached.setText(QStringLiteral("Asset ID"));
    plain.setText(QStringLiteral("Asset ID"));
    same("short text");
    // The twin kept the first text and look: its answers are still those of the first.
    QLabel first(longText);
    // A fresh reference is needed because plain has since taken on the other text, font, margins
    // and indent. The twin must not have been affected by any of those changes.
    first.setWordWrap(true);
    EXPECT_EQ(twin.sizeHint(), first.sizeHint());
    EXPECT_EQ(twin.minimumSizeHint(), first.minimumSizeHint());
    EXPECT_EQ(twin.heightForWidth(60), first.heightForWidth(60));
}

// Requires the same pixels as a word-wrapping QLabel across alignment, margins, indent, clipping
// and weight. Rich text and disabled labels are included because their case names leave the
// painting to QLabel itself.
TEST_F(DisplayGuiTest, AWrappingLabelPaintsItsTextAsAPlainOne)
{
    const QString longText = QStringLiteral("Estimated remaining useful life of the asset in years *");
    struct Case {
        const char *name;
        QString text;
        QSize size;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        QMargins margins;
        // A negative indent is QLabel's own default, where the label works out the indent itself.
        int indent = -1;
        bool bold = false;
        bool enabled = true;
    };
    // The order matters for the repeated entry: it must follow the one with the same text and
    // size, so that its painting can draw on what the earlier one stored.
    const std::vector<Case> cases{
        {"one line, taller than its text", QStringLiteral("Asset ID"), {300, 40}},
        {"wrapped in three lines", longText, {130, 80}},
        {"the same text again, from the table", longText, {130, 80}},
        {"the same text in another width", longText, {200, 80}},
        {"too low for its lines: clipped", longText, {130, 30}},
        {"at the top, bold, with the form label's margins", longText, {180, 90}, Qt::AlignLeft | Qt::AlignTop,
         QMargins(10, 8, 10, 0), -1, true},
        {"at the bottom, indented", longText, {160, 90}, Qt::AlignLeft | Qt::AlignBottom, {}, 7},
        {"rich text, painted by QLabel", QStringLiteral("<b>Bold</b> and plain"), {200, 30}},
        {"disabled, painted by QLabel", QStringLiteral("Serial number"), {200, 30}, Qt::AlignLeft | Qt::AlignVCenter,
         {}, -1, false, false},
        {"narrower than a word", QStringLiteral("Maintainability"), {40, 60}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both labels are new in each turn, so anything carried over from one case to the next
        // lives outside the label.
        widgets::WrappingLabel painted(c.text);
        QLabel plain(c.text);
        plain.setWordWrap(true);
        for (QLabel *label : {static_cast<QLabel *>(&painted), &plain}) {
            label->setAlignment(c.alignment);
            label->setContentsMargins(c.margins);
            label->setIndent(c.indent);
            QFont font = label->font();
            // A fixed pixel size keeps the wrapping the same whatever the default font size is, so
            // that names such as "wrapped in three lines" stay true.
            font.setPixelSize(14);
            font.setWeight(c.bold ? QFont::Bold : QFont::Normal);
            label->setFont(font);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, QColor(0x1A, 0x1C, 0x1E));
            label->setPalette(palette);
            label->setEnabled(c.enabled);
            label->resize(c.size);
        }
        // grab() renders a widget that was never shown, at the size just set, so no window or
        // event run is needed.
        EXPECT_EQ(painted.grab().toImage(), plain.grab().toImage());
    }
}

// Covers what a field offers in its different states. A tap presents the error only when the
// record was not found, while a long press or the refresh button asks for a refresh.
TEST_F(DisplayGuiTest, LoadableTextFieldStatesTapAndLongPress)
{
    testing_support::FakeClock clock;
    const meta::FailurePtr error = std::make_shared<meta::Err>(meta::ErrStatusCode::not_found, "gone");
    std::vector<meta::FailurePtr> presented;
    // Records the failures in place of showing them. A tap on the failed field must leave this
    // list empty, and a tap on the missing one must add a single entry.
    ErrorPresenter previous = setErrorPresenter(
        [&](QWidget *, const meta::FailurePtr &e, const DialogActions &, bool) { presented.push_back(e); });
    int refreshes = 0;

    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *loading = new LoadableTextField({.text = "Loading…", .loading = true});
    // Differs from the failed field below chiefly in notFound. Both carry the same error, so it is
    // that flag which makes the tap present it.
    auto *missing = new LoadableTextField({.text = "Pump 7", .notFound = true, .notFoundTooltip = QString("Not found"), .error = error},
                                          [&] { ++refreshes; });
    auto *failed = new LoadableTextField({.text = "Pump 8", .error = error}, [&] { ++refreshes; });
    auto *weighed = new LoadableTextField({.text = "Steel", .weightValueText = QString("2 kg")});
    for (QWidget *w : {static_cast<QWidget *>(loading), static_cast<QWidget *>(missing), static_cast<QWidget *>(failed),
                       static_cast<QWidget *>(weighed)})
        column->addWidget(w);
    page.resize(320, 200);
    page.show();
    testing_support::processPendingEvents();

    ASSERT_TRUE(loading->indicatorWidget());
    EXPECT_EQ(loading->indicatorWidget()->size(), QSize(10, 10));
    // A loading field without a refresh callback offers no button.
    EXPECT_FALSE(loading->refreshButton());
    EXPECT_EQ(missing->indicatorWidget()->toolTip(), "Not found");
    EXPECT_TRUE(missing->refreshButton());

    QTest::mouseClick(failed, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(presented.empty());
    QTest::mouseClick(missing, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(presented.size(), 1u);

    QTest::mousePress(failed, Qt::LeftButton, {}, QPoint(2, 2));
    // 500 ms pass on the fake clock between press and release, which makes this a long press.
    clock.advance(meta::Duration(500));
    QTest::mouseRelease(failed, Qt::LeftButton, {}, QPoint(2, 2));
    // Both fields share this counter, so 1 also proves that the two earlier taps asked for no
    // refresh. The release after the hold must not count as a tap either, and the list of
    // presented errors stays at one.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(presented.size(), 1u);
    QTest::mouseClick(failed->refreshButton(), Qt::LeftButton);
    EXPECT_EQ(refreshes, 2);
    testing_support::saveScreenshot(&page, "loadable_text_fields");
    setErrorPresenter(previous);
}

// A widget that counts the presses that reach it.
class PressCounter final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// A label with a tip keeps left presses to itself, short or long, and shows the tip only after a
// hold. Presses on its action bar, on a label without a tip or with the right button go on to the
// page.
TEST_F(DisplayGuiTest, ALongPressOnALabelWithATipShowsTheTipAndThePressesGoNoFurther)
{
    testing_support::FakeClock clock;
    std::vector<QString> snacks;
    SnackBarPresenter previous = setSnackBarPresenter([&](QWidget *, const QString &text) { snacks.push_back(text); });
    PressCounter page;
    auto *column = new QVBoxLayout(&page);
    auto *plain = new FormFieldItemLabel("Asset name", {.toolTip = QString("asset.name")});
    auto *barLater = new FormFieldItemLabel("Status", {.toolTip = QString("asset.status")});
    auto *untipped = new FormFieldItemLabel("Notes", {});
    for (QWidget *w : {static_cast<QWidget *>(plain), static_cast<QWidget *>(barLater), static_cast<QWidget *>(untipped)})
        column->addWidget(w);
    page.resize(320, 200);
    page.show();
    testing_support::processPendingEvents();
    // Added after the page is shown, so the table also covers a label whose bar arrived late: its
    // text must still react to a hold while its bar must not.
    barLater->setActionBar(new QLabel("x"));
    testing_support::processPendingEvents();
    ASSERT_TRUE(barLater->actionBar());

    // 500 and 499 ms mark the two sides of the limit: the first shows the tip and the second does
    // not. Even the short press counts 0 on the page, since the label takes it as soon as it
    // comes.
    const struct {
        const char *name;
        QWidget *target;
        int holdMs;
        std::vector<QString> snacks;
        int pressesReachingThePage;
    } cases[] = {
        {"a held press on a plain label", plain, 500, {"asset.name"}, 0},
        {"a short press on a plain label", plain, 499, {}, 0},
        {"a held press on the text of a label given a bar", barLater, 500, {"asset.status"}, 0},
        {"a short press on the text of a label given a bar", barLater, 200, {}, 0},
        {"a held press on that label's bar", barLater->actionBar(), 500, {}, 1},
        {"a held press on a label without a tip", untipped, 800, {}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The list and the counter are shared by the cases, so both are cleared to keep one case
        // out of the next.
        snacks.clear();
        page.presses = 0;
        QTest::mousePress(c.target, Qt::LeftButton, {}, QPoint(12, 10));
        clock.advance(meta::Duration(c.holdMs));
        QTest::mouseRelease(c.target, Qt::LeftButton, {}, QPoint(12, 10));
        // Time runs on after the release to catch a press timer that was not stopped. After a 499
        // ms press, such a timer would show the tip here; after a full hold, it could show it
        // twice.
        clock.advance(meta::Duration(1000));
        EXPECT_EQ(snacks, c.snacks);
        EXPECT_EQ(page.presses, c.pressesReachingThePage);
    }
    // The right button is no long press, and reaches the page.
    snacks.clear();
    page.presses = 0;
    QTest::mousePress(plain, Qt::RightButton, {}, QPoint(12, 10));
    // Longer than the 500 ms that is enough for the left button, so the empty result is due to the
    // button and not to the time.
    clock.advance(meta::Duration(800));
    QTest::mouseRelease(plain, Qt::RightButton, {}, QPoint(12, 10));
    EXPECT_TRUE(snacks.empty());
    EXPECT_EQ(page.presses, 1);
    setSnackBarPresenter(previous);
}

// Builds the smaller panels and wrappers and pictures them together. Exact checks are kept for the
// ant in the empty list and for the top padding.
TEST_F(DisplayGuiTest, PanelsAndWrappers)
{
    // The callback decides whether the ant appears: it is called with a bound of 1000, and a
    // result of 0 shows the ant while 1 does not. Fixing the result here makes the outcome the
    // same on every run.
    NoRecords plain(false, [](int) { return 1; });
    NoRecords withAnt(false, [](int bound) {
        EXPECT_EQ(bound, 1000);
        return 0;
    });
    EXPECT_FALSE(plain.showsAnt());
    EXPECT_TRUE(withAnt.showsAnt());
    withAnt.resize(320, 160);
    withAnt.show();
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(&withAnt, "no_records_with_ant");
    const QImage image = withAnt.grab().toImage();
    // Samples one pixel near the top right: at a width of 320 this is the point (290, 10). The
    // colour is compared with its alpha, so the spot must be fully opaque.
    EXPECT_EQ(image.pixelColor(withAnt.width() - 30, 10).rgba(), 0xFFCFD8DCu);

    QWidget page;
    auto *column = new QVBoxLayout(&page);
    column->addWidget(pill("Open", Qt::white, {.backgroundColor = QColor::fromRgba(0xFF3366FF)}));
    column->addWidget(statusMessage("Nothing to show", {.subtitle = QString("Try another filter")}));
    column->addWidget(new BlockQuote(new QLabel("Quoted text"), Qt::darkGray));
    column->addWidget(new BorderWrapper(new QLabel("Framed"), Qt::darkBlue, Qt::white));
    column->addWidget(new SimpleTextDropdownItem("Selected item", nullptr, true));
    column->addWidget(new IconAndText(new GlyphIcon(materialIcon("check"), 16), "Icon and text"));
    auto *padding = new ApplyConditionalPadding(new QLabel("Padded"));
    column->addWidget(padding);
    page.resize(360, 420);
    page.show();
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(&page, "display_panels");
    // The offscreen screen is square: the child keeps its place.
    EXPECT_EQ(padding->topPadding(), conditionalTopPadding(padding->screen()->size(), false).value_or(0));
    // Changed only after the first padding was checked. The second one is made under the desktop
    // layout, where no top padding is added whatever the shape of the screen.
    setSetting(&meta::enableDesktopLayout, true);
    ApplyConditionalPadding desktop(new QLabel("Padded"));
    EXPECT_EQ(desktop.topPadding(), 0);
}

} // namespace
