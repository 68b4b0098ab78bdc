// The integration flows list and one flow's form on screen: the entries' icons, captions and
// taps; the shown fields with their inputs, the highlight of a changed card, "Update Flow" and
// its tick, the enable button's look, and the error dialog of a failed update, over services
// the tests answer by hand.
#include "admin/connect_flow_page.h"
#include "admin/flows_page.h"

#include "form/decorated_input_container.h"
#include "form/boolean_inputs.h"
#include "form/simple_text_editing_input.h"
#include "form/simple_text_input.h"
#include "form/token_input.h"
#include "lists/refreshable_object_list.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/display/form_field_label.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/image_icon.h"
#include "widgets/navigation/navigator.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_data.h"
#include "widgets/theme/theme_scope.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace flow_pages_gui_test {

using Json = nlohmann::ordered_json;
using testing_support::processPendingEvents;
using testing_support::waitFor;

// Kept at namespace level because recordOpen is a free function with no fixture to write to. The
// tap test sets the counter to 0 just before its click, so the count belongs to that click alone.
int opened = 0;
QWidget *openedWith = nullptr;
// Records the call before it suspends, so the test sees the count although the task never ends:
// nothing else holds the temporary Completion it awaits, so nobody can complete it.
QCoro::Task<void> recordOpen(QWidget *context)
{
    ++opened;
    openedWith = context;
    // The opener's dialog stays open; the list awaits nothing.
    co_await meta::Completion<>();
}

// Builds the list from two entries that differ in their boolean member, checks both tiles and then
// taps the second.
TEST(FlowsPageGui, EntriesShowTheirIconCaptionAndChevronAndATapRunsTheOpener)
{
    // The boolean picks the leading icon: false gives the font glyph looked for in tiles[0], true
    // gives the picture looked for in tiles[1].
    std::vector<admin::FlowEntry> entries{{"Connect Fenmarsh Civica Flow", false, &recordOpen},
                                          {"HP Record Manager Connection", true, &recordOpen}};
    QWidget window;
    window.resize(420, 250);
    auto *page = new admin::FlowsPage(entries, &window);
    page->resize(window.size());
    window.show();
    // Asserted rather than expected, because the positions, the mouse events and the screenshot
    // below need a window that is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::vector<admin::FlowTile *> tiles = page->tiles();
    ASSERT_EQ(tiles.size(), 2u);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i]->findChild<QLabel *>("flowTileCaption")->text(), entries[i].caption);
        // The chevron is a GlyphIcon just like a leading glyph, so it is found by object name; the
        // leading glyph is searched for inside "flowTileLeading" for the same reason.
        auto *chevron = tiles[i]->findChild<widgets::GlyphIcon *>("flowTileChevron");
        ASSERT_TRUE(chevron);
        EXPECT_EQ(chevron->glyph(), widgets::materialIcon("chevron_right"));
        // Both kinds of leading icon take the same 35 width, though the glyph inside is drawn at
        // 20.
        EXPECT_EQ(tiles[i]->findChild<QWidget *>("flowTileLeading")->width(), 35);
    }
    auto *glyph = tiles[0]->findChild<QWidget *>("flowTileLeading")->findChild<widgets::GlyphIcon *>();
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->glyph(), widgets::fontAwesomeGlyph(0xE55C, widgets::FontAwesomeStyle::Solid));
    EXPECT_EQ(glyph->iconSize(), 20);
    auto *picture = tiles[1]->findChild<widgets::ImageIcon *>();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->assetPath(), "images/icons/micro_focus_icon.png");
    EXPECT_TRUE(picture->loaded());
    EXPECT_GT(tiles[0]->y() + tiles[0]->height(), 0);
    EXPECT_LT(tiles[0]->y(), tiles[1]->y()) << "in the order given";

    EXPECT_EQ(widgets::themeAt(tiles[0]).hoverColor, widgets::MiravoltTheme::of(&window).hoveredItemColor())
        << "the blue hover";
    // Puts the pointer over the second tile so that the screenshot is taken with the mouse there.
    QTest::mouseMove(tiles[1], tiles[1]->rect().center());
    processPendingEvents();
    testing_support::saveScreenshot(&window, QStringLiteral("flows_page"));
    opened = 0;
    QTest::mouseClick(tiles[1], Qt::LeftButton);
    processPendingEvents();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(openedWith, page) << "the list's own context";

    // A page without entries needs no parent and is not shown, since only its children are
    // counted.
    admin::FlowsPage empty(std::vector<admin::FlowEntry>{});
    EXPECT_TRUE(empty.tiles().empty());
    EXPECT_TRUE(empty.findChildren<QLabel *>().isEmpty()) << "no message";
}

// A flow with one parameter for each case the form tells apart: text, boolean, number, null,
// hidden, token, and one without a description that must fall back to its name.
api::AzureFlow demoFlow(bool enabled)
{
    api::AzureFlow flow;
    flow.isEnabled = enabled;
    flow.flowId = "flow-1";
    // The order matters: tests read index 0 as CustomerName and index 2 as BatchSize, and expect
    // the form to keep this sequence.
    flow.parameters = {
        {"CustomerName", {"Harbourside", "Customer name", std::nullopt}},
        {"Notify", {true, "Send notifications", std::nullopt}},
        {"BatchSize", {50, "Batch size", std::nullopt}},
        {"LastRun", {nullptr, "Last run", std::nullopt}},
        {"InternalKey", {"internal", "Internal key", Json{{"exemptFromForm", "TRUE"}}}},
        {"ApiToken", {"secret-flow-token", "API token", Json{{"fieldType", "ApiTokenGetter"}}}},
        {"EndpointPath", {"/import", std::nullopt, std::nullopt}},
    };
    return flow;
}

// Plays the server for one page. A load answers `stored` and a successful update replaces it, so
// the reload after an update shows what was sent. Tests steer it through `failUpdate`,
// `updateGate` and direct changes to `stored`.
class ConnectFlowPageGui : public ::testing::Test {
protected:
    ConnectFlowPageGui() { navigator.resize(700, 640); }

    // The lambdas capture the fixture, so they must not run after it is gone. showError is not set
    // here, which leaves the page to bring up its own error dialog for the failure test.
    admin::FlowServices services()
    {
        admin::FlowServices services;
        services.load = [this](QString, QString) -> QCoro::Task<meta::Result<api::AzureFlow>> {
            // Counts a load when it starts, not when it ends, which is why the waits check busy()
            // as well as the count.
            ++loads;
            co_return meta::Result<api::AzureFlow>::success(stored);
        };
        services.update = [this](QString, api::AzureFlow flow) -> QCoro::Task<meta::Result<api::EmptyResponse>> {
            // Without a gate the update answers straight away. With one it stays suspended until
            // the test completes it, and the flow is recorded after that point.
            if (updateGate)
                co_await *updateGate;
            updates.push_back(flow);
            // A refused update is already in `updates` but never reaches `stored`, so the server
            // side keeps its former flow.
            if (failUpdate)
                co_return meta::Result<api::EmptyResponse>(meta::Err(meta::ErrStatusCode::unhandled, "Flow refused"));
            stored = flow;
            co_return meta::Result<api::EmptyResponse>::empty();
        };
        services.organisationId = [] { return QStringLiteral("org-1"); };
        services.resourceServer = [] { return std::string("https://api.test"); };
        return services;
    }

    // Pushes the page and returns once both of its loads are over and the fields exist, so that
    // callers can use field() at once. A test whose load never ends cannot use this helper.
    admin::ConnectFlowPage *showPage()
    {
        page = new admin::ConnectFlowPage("Connect Civica Flow Integration", "prod-1", services());
        navigator.push(page);
        navigator.show();
        // EXPECT is used because ASSERT needs a function returning void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
        // The page loads when it starts and the list once more after its first frame.
        waitFor([&] { return loads >= 2 && !page->model().busy() && !page->fields().isEmpty(); });
        return page;
    }

    // Searches afresh on each call, so no test keeps a field pointer across a reload. A hidden or
    // unknown name gives nullptr, and most callers dereference the result without a check.
    admin::FlowConfigField *field(const std::string &name)
    {
        for (admin::FlowConfigField *f : page->fields())
            if (f->name() == name)
                return f;
        return nullptr;
    }

    // Picks the first dialog that is visible, so one that is still in the widget tree but hidden
    // does not count. Gives nullptr when there is none.
    QWidget *dialogShown()
    {
        for (QWidget *dialog : navigator.findChildren<QWidget *>(QStringLiteral("commonDialog")))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // Types `text` into the field's editor as a user would, over its whole text when `replace`.
    void typeInto(const std::string &name, const QString &text, bool replace = true)
    {
        // Works for inputs that contain a SimpleTextEditingInput. A failed ASSERT leaves this
        // helper only; the calling test goes on.
        auto *input = field(name)->input()->findChild<form::SimpleTextEditingInput *>();
        ASSERT_TRUE(input) << name;
        QWidget *editor = input->editor();
        editor->setFocus();
        // Ctrl+A selects the old text so that the first key replaces it; Ctrl+End puts the caret
        // last, so " Council" after "Harbourside" gives "Harbourside Council".
        if (replace)
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        else
            QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        processPendingEvents();
    }
    // Another kind of input gives a marker text, so a comparison fails with a readable message
    // instead of dereferencing null.
    QString shownText(const std::string &name)
    {
        auto *input = qobject_cast<form::SimpleTextInput *>(field(name)->input());
        return input ? input->controller().text() : QStringLiteral("<no text input>");
    }

    // Reads the theme at the page, so `page` must be set before the call.
    QRgb highlighted() const { return widgets::MiravoltTheme::of(page).highlightedListItemColor().rgba(); }

    api::AzureFlow stored = demoFlow(false);
    int loads = 0;
    std::vector<api::AzureFlow> updates;
    bool failUpdate = false;
    std::optional<meta::Completion<>> updateGate;
    // Declared after the state the service lambdas write to, so it is destroyed before that state.
    widgets::Navigator navigator;
    admin::ConnectFlowPage *page = nullptr;
};

TEST_F(ConnectFlowPageGui, TheFormShowsEachShownParameterWithItsInput)
{
    showPage();
    std::vector<std::string> shown;
    for (admin::FlowConfigField *f : page->fields())
        shown.push_back(f->name());
    // Six of the seven parameters: InternalKey carries exemptFromForm "TRUE".
    EXPECT_EQ(shown, (std::vector<std::string>{"CustomerName", "Notify", "BatchSize", "LastRun", "ApiToken",
                                                "EndpointPath"}))
        << "the hidden parameter is left out, the order kept";
    // EndpointPath has no description, so its name is the label, while CustomerName shows its
    // description.
    EXPECT_EQ(field("EndpointPath")->findChild<widgets::FormFieldItemLabel *>()->label()->text(), "EndpointPath");
    EXPECT_EQ(field("CustomerName")->findChild<widgets::FormFieldItemLabel *>()->label()->text(), "Customer name");
    EXPECT_TRUE(qobject_cast<form::SimpleBooleanInput *>(field("Notify")->input()));
    auto *token = qobject_cast<form::TokenInput *>(field("ApiToken")->input());
    ASSERT_TRUE(token);
    EXPECT_EQ(token->field()->placeholderText(), "Token set, tap to generate a new token");
    // Looks through both the text and the placeholder of each line edit, then through the labels,
    // since the token could leak through any of them.
    for (QLineEdit *line : page->findChildren<QLineEdit *>())
        EXPECT_FALSE((line->text() + line->placeholderText()).contains("secret-flow-token")) << "the token is never drawn";
    for (QLabel *label : page->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains("secret-flow-token"));
    // findChild does not return the object it is called on, so the second step covers an input
    // that is itself the line edit.
    auto *lastRun = field("LastRun")->input()->findChild<QLineEdit *>();
    auto *lastRunLine = lastRun ? lastRun : qobject_cast<QLineEdit *>(field("LastRun")->input());
    ASSERT_TRUE(lastRunLine);
    EXPECT_TRUE(lastRunLine->isReadOnly());
    EXPECT_EQ(lastRunLine->text(), "null");

    const auto *enable = page->enableButton();
    EXPECT_EQ(enable->toolTip(), "Enable Flow");
    EXPECT_EQ(enable->glyph().codePoint, 0xe039u);
    EXPECT_EQ(enable->iconColor(), QColor::fromRgba(0xFF4CAF50));
    EXPECT_TRUE(enable->isEnabled());
    EXPECT_FALSE(page->submitButton()->isVisible()) << "nothing changed";
    // Opaque white is the colour of a card whose value equals the loaded one.
    EXPECT_EQ(field("CustomerName")->card()->colour(), 0xFFFFFFFFu);
    testing_support::saveScreenshot(&navigator, QStringLiteral("connect_flow_page"));

    // Changes the answer behind the page's back; the new text can only appear if the refresh
    // really loads again.
    stored.parameters[0].second.value = "Renamed on the server";
    testing_support::runTask(page->list()->refresh());
    EXPECT_EQ(loads, 3) << "a pull loads again";
    EXPECT_EQ(shownText("CustomerName"), "Renamed on the server");
}

TEST_F(ConnectFlowPageGui, AnEditHighlightsItsCardAndUpdateFlowSendsItThenTheReloadClearsIt)
{
    showPage();
    typeInto("CustomerName", "Harbourside Council");
    EXPECT_EQ(shownText("CustomerName"), "Harbourside Council");
    EXPECT_EQ(field("CustomerName")->card()->colour(), highlighted());
    EXPECT_TRUE(page->submitButton()->isVisible());
    EXPECT_EQ(page->submitButton()->toolTip(), "Update Flow");
    testing_support::saveScreenshot(&navigator, QStringLiteral("connect_flow_page_edited"));

    // Typing the loaded value back must clear the highlight, so the state comes from comparing
    // values and not from the fact that something was typed.
    typeInto("CustomerName", "Harbourside");
    EXPECT_EQ(field("CustomerName")->card()->colour(), 0xFFFFFFFFu) << "edited back";
    EXPECT_FALSE(page->submitButton()->isVisible()) << "it was the only change";

    typeInto("BatchSize", "75");
    ASSERT_TRUE(page->submitButton()->isVisible());

    // The gate has to exist before the click. Otherwise the fake update would not pause, and there
    // would be no busy state in which to check the tick and press again.
    updateGate.emplace();
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    processPendingEvents();
    EXPECT_EQ(page->submitButton()->tick()->status(), widgets::MiravoltTickStatus::Busy) << "the tick turns";
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    updateGate->complete();
    waitFor([&] { return !page->model().busy(); });
    ASSERT_EQ(updates.size(), 1u) << "a second press while busy sends nothing";
    // Json("75") and Json(75) are unequal, so this fails if the typed text is sent as a string.
    EXPECT_EQ(updates[0].parameters[2].second.value, Json(75)) << "still a JSON number";
    EXPECT_EQ(updates[0].parameters.size(), 7u) << "the hidden parameter too";
    // field() gives nullptr while the form has no such field, and the lines below dereference it.
    waitFor([&] { return field("BatchSize") != nullptr; });
    EXPECT_FALSE(page->submitButton()->isVisible());
    EXPECT_EQ(field("BatchSize")->card()->colour(), 0xFFFFFFFFu);
}

TEST_F(ConnectFlowPageGui, AFailedEnableShowsTheErrorDialogAndKeepsTheToggledStateAndTheEdits)
{
    showPage();
    // Leaves a pending edit, which the enable button must send along with the new state.
    typeInto("CustomerName", " Council", false);
    failUpdate = true;
    QTest::mouseClick(page->enableButton(), Qt::LeftButton);
    // Waits for both conditions: the dialog is dereferenced next, and the second press below needs
    // the first update to be over.
    waitFor([&] { return dialogShown() != nullptr && !page->model().busy(); });
    QStringList texts;
    for (QLabel *label : dialogShown()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("An error has occurred")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.join("|").contains("Flow refused")) << texts.join("|").toStdString();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates[0].isEnabled);
    EXPECT_EQ(updates[0].parameters[0].second.value, "Harbourside Council");
    EXPECT_EQ(page->enableButton()->toolTip(), "Disable Flow") << "the toggled state stays";
    EXPECT_EQ(page->enableButton()->iconColor(), QColor::fromRgba(0xFFF44336));
    EXPECT_EQ(field("CustomerName")->card()->colour(), highlighted());
    EXPECT_TRUE(page->submitButton()->isVisible());
    testing_support::saveScreenshot(&navigator, QStringLiteral("connect_flow_page_update_failed"));

    failUpdate = false;
    // Closes the error dialog through its button before the enable button is pressed again.
    for (QAbstractButton *button : dialogShown()->findChildren<QAbstractButton *>())
        if (button->text() == "Ok")
            QTest::mouseClick(button, Qt::LeftButton);
    processPendingEvents();
    // The refused press left the flow shown as enabled, so this one goes from true to false.
    QTest::mouseClick(page->enableButton(), Qt::LeftButton);
    waitFor([&] { return updates.size() == 2 && !page->model().busy(); });
    EXPECT_FALSE(updates[1].isEnabled) << "the second press disables again";
}

TEST_F(ConnectFlowPageGui, BeforeAFlowLoadsTheEnableButtonIsGreyedOut)
{
    admin::FlowServices pending = services();
    // Nobody completes this, so the load stays suspended and the page remains in its state before
    // a first answer.
    meta::Completion<> never;
    // A coroutine lambda reads its captures from the closure object, so the closure has to live as
    // long as the suspended call.
    pending.load = [never](QString, QString) -> QCoro::Task<meta::Result<api::AzureFlow>> {
        co_await never;
        co_return meta::Result<api::AzureFlow>::empty();
    };
    // Set up by hand instead of through showPage, whose wait for two finished loads could not be
    // met here.
    page = new admin::ConnectFlowPage("Flow", "prod-1", pending);
    navigator.push(page);
    navigator.show();
    processPendingEvents();
    EXPECT_EQ(page->enableButton()->toolTip(), "Enable Flow");
    EXPECT_EQ(page->enableButton()->iconColor(), widgets::MiravoltTheme::of(page).iconTertiaryColor());
    EXPECT_FALSE(page->enableButton()->isEnabled());
    EXPECT_FALSE(page->submitButton()->isVisible());
}

TEST_F(ConnectFlowPageGui, OutsideWorkstationModeTheBackButtonClosesTheDialog)
{
    // A plain page underneath, so that the navigator still has a top route once the dialog closes.
    navigator.push(new QWidget);
    page = new admin::ConnectFlowPage("Connect Civica Flow Integration", "prod-1", services());
    // Turns null if the page is deleted on closing, which keeps the last comparison from using a
    // stale pointer.
    QPointer<admin::ConnectFlowPage> shownPage(page);
    // The returned completion is completed when the route closes, and that is what the test waits
    // for after the click.
    meta::Completion<> closed = navigator.push(page, {.dialog = true, .barrierDismissible = false});
    navigator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    waitFor([&] { return loads >= 2 && !page->model().busy(); });
    auto *back = page->findChild<widgets::IconButton *>("backButton");
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    waitFor([&] { return closed.isCompleted(); });
    EXPECT_NE(navigator.topRoute(), shownPage.data());
}

} // namespace flow_pages_gui_test
