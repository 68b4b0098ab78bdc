// The text page, the header wrapper and the small value types of the shell.
#include "shell/views/display_text.h"

#include "recording_launcher.h"

#include "api/signin/session_store.h"
#include "shell/models/shell_values.h"
#include "shell/views/shell_views.h"
#include "support/fake_preference_store.h"
#include "support/screenshot.h"
#include "run_task.h"
#include "widgets/appbars/pseudo_app_bar_header.h"
#include "widgets/buttons/icon_button.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace shell;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::saveScreenshot;

namespace {

// Gives each page test a session store backed by fake preferences. Members are constructed in
// declaration order and destroyed in reverse, so the preferences exist before the store receives
// them and are still there when the store goes.
class DisplayTextPageTest : public ::testing::Test {
protected:
    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore session{preferences};
};

} // namespace

TEST_F(DisplayTextPageTest, ShowsTheTitleWhenThereIsOneAndAlwaysTheCopyButton)
{
    DisplayTextPage titled(QStringLiteral("Release notes"), QStringLiteral("# Heading\n\nSome **bold** words."));
    ASSERT_TRUE(titled.titleLabel());
    EXPECT_EQ(titled.titleLabel()->text(), QStringLiteral("Release notes"));
    EXPECT_TRUE(titled.copyButton());
    EXPECT_EQ(titled.body()->textFormat(), Qt::MarkdownText);
    titled.resize(600, 400);
    titled.show();
    processPendingEvents();
    saveScreenshot(&titled, QStringLiteral("display_text_page"));

    DisplayTextPage untitled(QString(), QStringLiteral("text"));
    EXPECT_FALSE(untitled.titleLabel());
    EXPECT_TRUE(untitled.copyButton()) << "the copy button stays without a title";
}

TEST_F(DisplayTextPageTest, CopiesTheTextWithTheBuildAndLeavesTheClipboardForAnEmptyText)
{
    // Seeding the clipboard makes an untouched one recognisable: after copying the empty page it
    // must still hold this text.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    DisplayTextPage empty(QStringLiteral("Empty"), QString());
    runTask(empty.copyButton()->copy());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    DisplayTextPage page(QStringLiteral("Log"), QStringLiteral("the text of the page"));
    runTask(page.copyButton()->copy());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("the text of the page")));
}

TEST_F(DisplayTextPageTest, ALinkOpensOnlyWhenClickedAndThroughTheLauncher)
{
    RecordingLauncher launcher;
    // The scope is given the launcher declared above it, so it is destroyed first and the launcher
    // outlives its installation.
    platform::ScopedUrlLauncher installed(launcher);
    DisplayTextPage page(QStringLiteral("Notes"), QStringLiteral("See [the site](https://example.org/page)."));
    processPendingEvents();
    EXPECT_TRUE(launcher.launched.empty()) << "showing the page opens nothing";
    // With openExternalLinks on, QLabel would open the address itself and not emit linkActivated,
    // so the launcher would be bypassed.
    EXPECT_FALSE(page.body()->openExternalLinks());
    // Emitting the signal directly stands in for a click and spares the test from finding the
    // link's position in the laid-out text.
    Q_EMIT page.body()->linkActivated(QStringLiteral("https://example.org/page"));
    processPendingEvents();
    EXPECT_EQ(launcher.launched, std::vector<QUrl>{QUrl(QStringLiteral("https://example.org/page"))});
}

TEST(WithPseudoAppBarTest, HoldsTheHeaderOnlyWhenAsked)
{
    WithPseudoAppBar withHeader(new QLabel(QStringLiteral("child")), true);
    ASSERT_TRUE(withHeader.header());
    EXPECT_TRUE(qobject_cast<widgets::PseudoAppBarHeader *>(withHeader.header()));
    // The label was created without a parent; the wrapper has to adopt it, which also makes Qt
    // delete it along with the wrapper.
    EXPECT_EQ(withHeader.child()->parentWidget(), &withHeader);
    WithPseudoAppBar without(new QLabel(QStringLiteral("child")), false);
    EXPECT_FALSE(without.header());
    // findChild searches the whole subtree, so a header that was created but not returned by
    // header() would be found too.
    EXPECT_FALSE(without.findChild<widgets::PseudoAppBarHeader *>());
}

TEST(ShellValuesTest, SaltedKeysCompareByTypeSaltAndValueAndReadAsText)
{
    using TextKey = SaltedKey<QString, int>;
    using NumberKey = SaltedKey<int, int>;
    // A string value is put in quotes and a number is not: 'a' with salt 1 gives [<'a'> <1>], 7
    // with salt 2 gives [<7> <2>].
    EXPECT_EQ((TextKey{QStringLiteral("a"), 1}).toString(), QStringLiteral("[<'a'> <1>]"));
    EXPECT_EQ((NumberKey{7, 2}).toString(), QStringLiteral("[<7> <2>]"));
    EXPECT_TRUE((TextKey{QStringLiteral("a"), 1}) == (TextKey{QStringLiteral("a"), 1}));
    EXPECT_FALSE((TextKey{QStringLiteral("a"), 1}) == (TextKey{QStringLiteral("a"), 2}));
    EXPECT_FALSE((TextKey{QStringLiteral("a"), 1}) == (TextKey{QStringLiteral("b"), 1}));
    // Equal salt and value, different type parameters.
    EXPECT_FALSE((SaltedKey<int, int>{1, 1}) == (SaltedKey<int, long>{1, 1}));
    EXPECT_EQ(qHash(TextKey{QStringLiteral("a"), 1}), qHash(TextKey{QStringLiteral("a"), 1}));
    // Unequal keys may collide in general; this expects the type parameters to enter the hash, as
    // salt and value are the same on both sides.
    EXPECT_NE(qHash(SaltedKey<int, int>{1, 1}), qHash(SaltedKey<int, long>{1, 1}));
}

TEST(ShellValuesTest, EnumerationTextsNameTheirType)
{
    EXPECT_EQ(toString(CloseButtonVisibilityMode::always), QStringLiteral("CloseButtonVisibilityMode.always"));
    EXPECT_EQ(toString(TabWidthBehavior::equal), QStringLiteral("TabWidthBehavior.equal"));
}
