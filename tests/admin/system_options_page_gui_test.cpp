// The system options page on screen, over a Settings record and card views the test makes:
// the progress indicator until the record arrives, the card grid, the search and its results,
// the breadcrumb back to the grid, and which close the tab's close button starts.
#include "admin/breadcrumb_title.h"
#include "admin/system_options_setting_page.h"

#include "form/shared_field_filter.h"
#include "meta/results/err.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/navigation/navigator.h"

#include "../lists/wait_until.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace system_options_page_gui_test {

using admin::SystemOptionsSettingPage;
using admin::SystemOptionsState;
using testing_support::processPendingEvents;

// A card's view: the title it was given, and the close it was asked for.
class FakeCardView final : public QWidget, public shell::TabClosedPage {
public:
    // Keeps the filter and kind from the request for later comparison, and lets the request build
    // the title with this view as its parent, so the real breadcrumb can be clicked inside a fake
    // view.
    explicit FakeCardView(const SystemOptionsSettingPage::ViewRequest &request, QWidget *parent)
        : QWidget(parent)
        , filter(request.filter)
        , kind(request.kind)
    {
        auto *layout = new QVBoxLayout(this);
        title = request.titleView(this);
        layout->addWidget(title);
        layout->addStretch(1);
    }
    void invertTabClosed() override { ++closeFlips; }
    bool hasUnsavedChanges() const override { return unsaved; }
    // Finishes at once without asking the user: true means the view may be left, and unsaved edits
    // make it false.
    QCoro::Task<bool> leaveByOwnRules() override { co_return !unsaved; }

    // Shared with the page and not a copy of the entries, so a test sees later changes and can
    // compare the pointers of two views.
    std::shared_ptr<form::SharedFieldFilter> filter;
    SystemOptionsSettingPage::ViewKind kind;
    QWidget *title = nullptr;
    int closeFlips = 0;
    bool unsaved = false;
};

// The fixture lets a test decide when the settings record arrives. The page is pushed onto a
// navigator and awaits the shared completion; answerRecord completes it, the grid appears, and
// opening a card calls the view factory, which files the fake view under its title. From there
// tests click cards, results and crumbs and look at the page and at the fake view.
class SystemOptionsPageGuiTest : public ::testing::Test {
protected:
    SystemOptionsPageGuiTest()
    {
        navigator.resize(1200, 800);
        // The page the settings were opened from.
        navigator.push(new QWidget);
        navigator.show();
    }

    SystemOptionsSettingPage *showPage(bool admin = true)
    {
        // The page gets its surroundings through these functions, so no server is involved. The
        // admin flag is captured by value, as the page asks for it after showPage has returned.
        SystemOptionsState::Services services {
            .fetchSettings = [this]() -> QCoro::Task<meta::Result<SystemOptionsState::MessagePtr>> {
                ++fetches;
                // The local copy shares its outcome with the member, so completing the member
                // wakes this wait. It also keeps a waiting page tied to its own answer when a test
                // replaces the member for a second page.
                const meta::Completion<meta::Result<SystemOptionsState::MessagePtr>> waiting = answer;
                co_return co_await waiting;
            },
            .formGroups =
                [] {
                    return std::vector<admin::SettingsFormGroup> { { "personal_preferences",
                                                                       { "Max user recent item count" } },
                        { "device_preferences", { "Default map projection" } },
                        { "system_options_setting", { "Support email", "Max code" } } };
                },
            .applicationAdmin = [admin] { return admin; },
            .trimDocumentsAvailable = [] { return true; },
        };
        auto *page = new SystemOptionsSettingPage(std::move(services), [this](const auto &request, QWidget *parent) {
            auto *view = new FakeCardView(request, parent);
            // The entry appears when the view is made, so an empty map shows that no card has been
            // opened yet.
            views[request.title] = view;
            return view;
        });
        navigator.push(page);
        processPendingEvents();
        return page;
    }
    void answerRecord()
    {
        // Touching the submessage makes the field present in the record even though its value is
        // false.
        auto record = std::make_shared<miravolt_api::SettingsRecord>();
        record->mutable_usetrimdocuments()->set_value(false);
        answer.complete(meta::Result<SystemOptionsState::MessagePtr>::success(record));
        processPendingEvents();
    }
    // Joins a result's caption and the line naming its card into one string, so a list of results
    // can be compared in one go, order included.
    static QStringList captionsOf(const SystemOptionsSettingPage *page)
    {
        QStringList captions;
        for (QWidget *row : page->resultRows())
            captions << row->findChild<QLabel *>("resultCaption")->text() + " / "
                    + row->findChild<QLabel *>("resultCard")->text();
        return captions;
    }
    // A null widget fails the test and returns from this helper, but the calling test carries on.
    // Callers that use the widget afterwards check it themselves.
    static void tap(QWidget *widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        processPendingEvents();
    }

    widgets::Navigator navigator;
    meta::Completion<meta::Result<SystemOptionsState::MessagePtr>> answer;
    int fetches = 0;
    // The pointers turn null when a view is deleted. Asking for a title that was never opened adds
    // a null entry, so tests check the pointer before using it.
    std::map<QString, QPointer<FakeCardView>> views;
};

TEST_F(SystemOptionsPageGuiTest, TheGridShowsOnceTheRecordArrivedThreeCardsToARowEachTwiceAsWideAsHigh)
{
    SystemOptionsSettingPage *page = showPage();
    EXPECT_EQ(fetches, 1);
    // The record has not been answered yet, so the page has nothing to build the grid from.
    EXPECT_EQ(page->shownPart(), page->progressIndicator());
    answerRecord();
    ASSERT_EQ(page->cardTitles(),
        (QStringList { "Personal Preferences", "Device Preferences", "System Options", "Actions, Defects and Requests",
            "User Fields", "Calendar Options", "Extensions" }));
    EXPECT_TRUE(views.empty()) << "a card's view is made when it is first opened";
    EXPECT_EQ(page->searchBox()->placeholderText(), "Search for settings fields...");
    processPendingEvents();
    QWidget *first = page->card("Personal Preferences");
    QWidget *third = page->card("System Options");
    QWidget *fourth = page->card("Actions, Defects and Requests");
    // Equal heights on the page put the first and third card in one row, and the fourth must lie
    // lower.
    EXPECT_EQ(first->y(), third->y());
    EXPECT_GT(fourth->y(), first->y()) << "the fourth card starts the second row";
    // The tolerance of two pixels allows for rounding of the widths to whole pixels.
    EXPECT_NEAR(first->width(), 2 * first->height(), 2);
    testing_support::saveScreenshot(&navigator, QStringLiteral("system_options_grid"));

    // A non-administrator sees the two preference cards.
    navigator.pop();
    // The old completion already holds a record. A new one makes the second page wait for an
    // answer of its own.
    answer = {};
    SystemOptionsSettingPage *user = showPage(false);
    answerRecord();
    EXPECT_EQ(user->cardTitles(), (QStringList { "Personal Preferences", "Device Preferences" }));
}

TEST_F(SystemOptionsPageGuiTest, AFailedLoadKeepsTheProgressIndicatorAndShowsTheError)
{
    SystemOptionsSettingPage *page = showPage();
    // Built from an error instead of a record, the result counts as a failure and its text is what
    // the dialog has to show.
    answer.complete(meta::Result<SystemOptionsState::MessagePtr>(
        std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found, "The settings are not there")));
    processPendingEvents();
    EXPECT_EQ(page->shownPart(), page->progressIndicator());
    QWidget *dialog = nullptr;
    // The dialog may need more than one round of events, so the search is repeated until a visible
    // one turns up. Hidden dialogs of the same name are passed over.
    ASSERT_TRUE(lists_testing::waitUntil([&] {
        for (QWidget *shown : navigator.findChildren<QWidget *>("commonDialog"))
            if (shown->isVisible())
                dialog = shown;
        return dialog != nullptr;
    }));
    // The message may sit in any of the dialog's labels, so their texts are searched together.
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.join("|").contains("The settings are not there")) << texts.join("|").toStdString();
}

TEST_F(SystemOptionsPageGuiTest, ASearchListsItsResultsOrSaysNothingMatchesAndAResultOpensItsCardWithTheOneField)
{
    SystemOptionsSettingPage *page = showPage();
    answerRecord();
    QTest::keyClicks(page->searchBox(), "zzz");
    processPendingEvents();
    EXPECT_TRUE(page->noResultsLabel()->isVisible());
    EXPECT_EQ(page->noResultsLabel()->text(), "No matching settings fields found");
    // Clearing the box must undo the empty result on its own, without a click on anything else.
    page->searchBox()->clear();
    processPendingEvents();
    EXPECT_TRUE(page->card("System Options")->isVisible()) << "an empty box brings the grid back";

    QTest::keyClicks(page->searchBox(), "projection");
    processPendingEvents();
    EXPECT_FALSE(page->noResultsLabel()->isVisible());
    // The field comes from the device_preferences group in the fixture, yet the result names
    // Personal Preferences, which is the card that opens on the tap.
    EXPECT_EQ(captionsOf(page), (QStringList { "Default map projection / Found in: Personal Preferences" }));
    testing_support::saveScreenshot(&navigator, QStringLiteral("system_options_search"));
    tap(page->resultRows().front());
    FakeCardView *view = views["Personal Preferences"];
    ASSERT_TRUE(view);
    EXPECT_EQ(page->shownPart(), view);
    // Opening from a result narrows the filter to the field that was tapped; opening a card from
    // the grid, further down, fills it with more.
    ASSERT_EQ(view->filter->entries().size(), 1);
    EXPECT_EQ(view->filter->entries().front().value("caption"), "Default map projection");

    // The crumb leads back to the grid with an empty box and filter.
    auto *crumbs = qobject_cast<admin::BreadcrumbTitle *>(view->title);
    ASSERT_TRUE(crumbs);
    EXPECT_EQ(crumbs->settingsCrumb()->text(), "Settings");
    EXPECT_TRUE(crumbs->settingsCrumb()->font().underline());
    EXPECT_FALSE(crumbs->settingsCrumb()->font().bold());
    EXPECT_EQ(crumbs->titleCrumb()->text(), "Personal Preferences");
    EXPECT_TRUE(crumbs->titleCrumb()->font().bold());
    EXPECT_EQ(crumbs->titleCrumb()->font().pixelSize(), 16);
    EXPECT_LT(crumbs->settingsCrumb()->x(), crumbs->chevron()->x());
    EXPECT_LT(crumbs->chevron()->x(), crumbs->titleCrumb()->x());
    testing_support::saveScreenshot(view, QStringLiteral("system_options_breadcrumb"));
    // Both crumbs are labels that can be clicked, but only the first one leads anywhere.
    tap(crumbs->titleCrumb());
    EXPECT_EQ(page->shownPart(), view) << "the card's title does nothing";
    tap(crumbs->settingsCrumb());
    EXPECT_EQ(page->searchBox()->text(), "");
    // The view is kept when the grid returns, so its filter can still be read here. It must be
    // empty, or the single field from the search would carry over to the next card.
    EXPECT_TRUE(view->filter->entries().isEmpty());
    EXPECT_TRUE(page->card("Personal Preferences")->isVisible());

    // A card opens its view with every field of its groups.
    tap(page->card("System Options"));
    FakeCardView *options = views["System Options"];
    ASSERT_TRUE(options && options->isVisible());
    // The pointers are compared, not the contents: the page changes one filter, and the views see
    // it through their shared pointer.
    EXPECT_EQ(options->filter, view->filter) << "one filter shared by every view";
    EXPECT_EQ(options->filter->entries().size(), 3);
    tap(qobject_cast<admin::BreadcrumbTitle *>(options->title)->settingsCrumb());
    tap(page->card("Device Preferences"));
    ASSERT_TRUE(views["Device Preferences"]);
    // The kind tells the view factory which sort of page to make; these two cards ask for kinds of
    // their own.
    EXPECT_EQ(views["Device Preferences"]->kind, SystemOptionsSettingPage::ViewKind::DevicePreferences);
    tap(qobject_cast<admin::BreadcrumbTitle *>(views["Device Preferences"]->title)->settingsCrumb());
    tap(page->card("Extensions"));
    EXPECT_EQ(views["Extensions"]->kind, SystemOptionsSettingPage::ViewKind::ExtensionConfigurations);
}

TEST_F(SystemOptionsPageGuiTest, TheCloseButtonClosesThePageFromTheGridAndHandsItToAShownObjectPage)
{
    SystemOptionsSettingPage *page = showPage();
    answerRecord();
    tap(page->card("System Options"));
    FakeCardView *options = views["System Options"];
    // With a view open, the page passes the close on and stays where it is. The count goes to one
    // and the page is still the top route.
    page->invertTabClosed();
    processPendingEvents();
    EXPECT_EQ(options->closeFlips, 1) << "the object page decides";
    EXPECT_EQ(navigator.topRoute(), page);

    // Edits left behind the grid are shown and asked about first.
    options->unsaved = true;
    // Going back to the grid hides the view without dropping it, so its edits still count as the
    // page's own.
    tap(qobject_cast<admin::BreadcrumbTitle *>(options->title)->settingsCrumb());
    EXPECT_TRUE(page->hasUnsavedChanges());
    // The fake view refuses to be left while it has unsaved edits. The page has to bring the view
    // forward as well, so the user can see what the refusal is about.
    EXPECT_FALSE(testing_support::runTask(page->leaveByOwnRules()));
    EXPECT_EQ(page->shownPart(), options);
    tap(qobject_cast<admin::BreadcrumbTitle *>(options->title)->settingsCrumb());
    // Closing from the grid with edits left behind shows the view again and hands it the close,
    // which takes the count from one to two.
    page->invertTabClosed();
    processPendingEvents();
    EXPECT_EQ(options->closeFlips, 2);
    EXPECT_EQ(page->shownPart(), options);

    // From the grid, without edits, the page closes.
    options->unsaved = false;
    tap(qobject_cast<admin::BreadcrumbTitle *>(options->title)->settingsCrumb());
    // Closing can delete the page, so it is watched through a pointer that turns null then.
    QPointer<SystemOptionsSettingPage> alive(page);
    page->invertTabClosed();
    processPendingEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Holds in both outcomes: a deleted page gives null, while the top route is the plain widget
    // pushed first, and a page that still exists must no longer be on top.
    EXPECT_NE(navigator.topRoute(), alive.data());
    EXPECT_EQ(options->closeFlips, 2);
}

} // namespace system_options_page_gui_test
