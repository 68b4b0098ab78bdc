// The account corner's rules without a display: the about dialog's texts over sessions of
// every kind, the version and date texts, the package information's failure, the panel's
// facts and entries, what each tap does, and where the photo's picture comes from.
#include "admin/profile/about_texts.h"
#include "admin/profile/profile_picture.h"
#include "admin/profile/profile_section_rules.h"
#include "admin/profile/profile_section_state.h"
#include "api/network/network_status.h"
#include "api/session/package_info.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/runtime/build_information.h"
#include "support/fake_connectivity_service.h"

#include "profile_session_models.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace profile_rules_test {

using profile_testing::profileModel;
using profile_testing::ProfileModelOptions;

// The options are applied on top of the model's defaults, so a case names only what differs. The
// two strings are the complete expected texts, line breaks included.
struct AboutCase {
    const char *name;
    ProfileModelOptions options;
    QString connectedTo;
    QString connectedAs;
};

TEST(AboutTexts, ConnectedToAndAsFollowTheSessionsSummaryFeaturesAndVersion)
{
    const QString server = QStringLiteral("https://api.harbourside.test/");
    // The asterisk marks something that is not production: after the word "database" for the
    // database, before the address for the application. The database counts as behind unless the
    // features say it is up to date, so missing features also give "(update available)". The
    // engine gets that note only when older than the expected 4.4.3: 4.4.2 has it, while 4.5 does
    // not, even though 4.5 is displayed as 4.
    const std::vector<AboutCase> cases = {
        {"no summary", {.withSummary = false}, "Not connected", "not connected"},
        {"production, up to date, admin",
         {.isAdmin = true, .databaseUpToDate = true},
         "database = harbourside_prod\nserver = " + server + "\nengine = 4.4.3\nbuild date = 2024-01-15, 12:30",
         "jdoe\nadmin = true"},
        {"test database without features",
         {.productionDatabase = false, .applicationDatabase = "harbourside_test"},
         "database* = harbourside_test (update available)\nserver = " + server
             + "\nengine = 4.4.3\nbuild date = 2024-01-15, 12:30",
         "jdoe\nadmin = false"},
        {"features say the database is behind",
         {.databaseUpToDate = false},
         "database = harbourside_prod (update available)\nserver = " + server
             + "\nengine = 4.4.3\nbuild date = 2024-01-15, 12:30",
         "jdoe\nadmin = false"},
        {"test application on an older engine",
         {.productionApplication = false, .apiVersion = "4.4.2.20231201003000", .databaseUpToDate = true},
         "database = harbourside_prod\nserver = *" + server
             + "\nengine = 4.4.2 (update available)\nbuild date = 2023-12-01, 24:30",
         "jdoe\nadmin = false"},
        {"newer engine, short version",
         {.apiVersion = "4.5", .databaseUpToDate = true},
         "database = harbourside_prod\nserver = " + server + "\nengine = 4\nbuild date = null",
         "jdoe\nadmin = false"},
    };
    for (const AboutCase &c : cases) {
        SCOPED_TRACE(c.name);
        const api::SessionModel model = profileModel(c.options);
        // The expected version is passed in, so these texts do not depend on the build setting
        // that expectedApiVersion() reads.
        EXPECT_EQ(admin::connectedApiInfo(model, QStringLiteral("4.4.3")), c.connectedTo);
        EXPECT_EQ(admin::sessionInfo(model), c.connectedAs);
    }
    // The signed-out model keeps the same session parameters, so knowing a server address must not
    // count as being connected. The two texts differ in their capital letter.
    const api::SessionModel signedOut = api::SessionModel::noSession(profileModel().sessionParameters());
    EXPECT_EQ(admin::connectedApiInfo(signedOut, QStringLiteral("4.4.3")), "Not connected");
    EXPECT_EQ(admin::sessionInfo(signedOut), "not connected");
}

TEST(AboutTexts, VersionAndDateTexts)
{
    // The number is everything before the last dot, whatever follows it, so 4.4.3 becomes 4.4,
    // while a text without a dot stays whole. The date needs a last part of 14 digits forming a
    // real date: ten digits, letters or month 13 give "null". Hours run from 1 to 24, so 003045 is
    // shown as 24:30 on the same day, and the seconds are dropped.
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {"4.4.3.20240115123045", "4.4.3", "2024-01-15, 12:30"},
        {"4.4.3.20240115003045", "4.4.3", "2024-01-15, 24:30"},
        {"4.4.3.20241231235959", "4.4.3", "2024-12-31, 23:59"},
        {"4", "4", "null"},
        {"na", "na", "null"},
        {"4.4.3", "4.4", "null"},
        {"4.4.3.2024011512", "4.4.3", "null"},
        {"4.4.3.20241345123045", "4.4.3", "null"},
        {"4.4.3.abcdefghijklmn", "4.4.3", "null"},
        {"", "", "null"},
    };
    for (const auto &[version, number, date] : cases) {
        SCOPED_TRACE(version.toStdString());
        EXPECT_EQ(admin::formattedVersionNumber(version), number);
        EXPECT_EQ(admin::formattedDateTimeText(version), date);
    }
    EXPECT_EQ(admin::expectedApiVersion(), "4.4.3") << "the build setting's default";
}

TEST(AboutTexts, EntriesAndMarkdown)
{
    meta::BuildInformation build;
    build.version = QStringLiteral("1.2.0.20240301091500");
    build.commitId = QStringLiteral("abc123");
    const auto entries = admin::generateInfo(QStringLiteral("Miravolt"), build, profileModel({.databaseUpToDate = true}),
                                             QStringLiteral("Desk, 23H2 (dev-1)"), QStringLiteral("4.4.3"));
    // The entries are read by position from here on, so a wrong count must stop the test before
    // the indexing.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0], (admin::AboutInfoEntry{"Miravolt", ""}));
    EXPECT_EQ(entries[1], (admin::AboutInfoEntry{"Build", "1.2.0"}));
    // The codestamp joins the date taken from the version's last part with the commit in brackets:
    // 20240301091500 gives 2024-03-01, 09:15.
    EXPECT_EQ(entries[2], (admin::AboutInfoEntry{"Codestamp", "2024-03-01, 09:15 (abc123)"}));
    EXPECT_EQ(entries[3].title, "Connected to");
    EXPECT_EQ(entries[4], (admin::AboutInfoEntry{"Connected as", "jdoe\nadmin = false"}));
    EXPECT_EQ(entries[5], (admin::AboutInfoEntry{"Device Info", "Desk, 23H2 (dev-1)"}));

    // A default BuildInformation stands for a build without stamped values. Its version is shown
    // as "na", no date can be read from it, and the commit appears as "dev".
    const auto missing = admin::generateInfo(QStringLiteral("Miravolt"), meta::BuildInformation{}, profileModel(),
                                             QString(), QStringLiteral("4.4.3"));
    EXPECT_EQ(missing[1].subtitle, "na");
    EXPECT_EQ(missing[2].subtitle, "null (dev)");

    // Seven entries go in and five come out: the header in front is left out and so is everything
    // after the sixth. Line breaks inside a subtitle are kept. B has an empty subtitle and is
    // followed by three line breaks, not the four that its neighbours' pattern would give around
    // an empty text.
    const std::vector<admin::AboutInfoEntry> shown = {{"Header", ""}, {"A", "one\ntwo"}, {"B", ""}, {"C", "c"},
                                                      {"D", "d"},     {"E", "e"},        {"F", "never"}};
    EXPECT_EQ(admin::generateMarkdownContent(shown),
              "**A**\n\none\ntwo\n\n**B**\n\n\n**C**\n\nc\n\n**D**\n\nd\n\n**E**\n\ne\n\n");
}

struct FailingPackageInfo final : api::PackageInfoSource {
    api::PackageInfo load() const override { throw std::runtime_error("no package"); }
};

TEST(AboutTexts, AFailingPackageInformationGivesUnknownAndPrintsToTheConsoleOnly)
{
    FailingPackageInfo failing;
    // The source is installed by address and is a local of this test, so it must be uninstalled
    // before the test returns. That happens right after the call, ahead of the checks.
    api::PackageInfoSource::install(&failing);
    // The logging client is shared and may already hold entries, so the test compares its size
    // before and after instead of expecting it to be empty.
    const std::size_t logged = meta::loggingClient().size();
    meta::ConsoleCapture console;
    const api::PackageInfo info = admin::loadPackageInfo();
    api::PackageInfoSource::install(nullptr);
    EXPECT_EQ(info.appName, "Unknown");
    EXPECT_EQ(info.packageName, "Unknown");
    EXPECT_EQ(info.version, "Unknown");
    EXPECT_EQ(info.buildNumber, "Unknown");
    // The signature is the one field that falls back to an empty text instead of "Unknown".
    EXPECT_EQ(info.buildSignature, "");
    EXPECT_TRUE(console.contains("Error loading package info: no package")) << console.text();
    EXPECT_EQ(meta::loggingClient().size(), logged) << "not written to the application log";
    // With the failing source removed, loading works again, which shows that the failure was not
    // remembered.
    EXPECT_NE(admin::loadPackageInfo().appName, "Unknown");
}

TEST(ProfileFacts, NamesDatabaseLabelsAndTheServicesId)
{
    const admin::ProfileFacts production = admin::profileFacts(profileModel());
    EXPECT_TRUE(production.hasValidSession);
    EXPECT_EQ(production.userName, "Jane Doe");
    EXPECT_EQ(production.organisationName, "Harbourside");
    EXPECT_FALSE(production.isDeveloperEnvironment);
    // The services id stays empty outside a developer environment. The developer case below fills
    // it.
    EXPECT_EQ(production.servicesId, "");
    using Rows = std::vector<std::pair<QString, QString>>;
    // Rows are compared in order. A production database gets the engine row in front of the
    // database row and no mobile label. For any other database it is the reverse: the engine row
    // is gone and the label carries the database name.
    EXPECT_EQ(admin::connectionRows(production),
              (Rows{{"APP Engine", "Harbourside Assets"}, {"Database", "harbourside_prod"}}));
    EXPECT_EQ(admin::mobileDatabaseLabel(production), std::nullopt);

    const admin::ProfileFacts test = admin::profileFacts(profileModel({.productionDatabase = false}));
    EXPECT_EQ(admin::connectionRows(test), (Rows{{"Database", "harbourside_prod"}}));
    EXPECT_EQ(admin::mobileDatabaseLabel(test), "harbourside_prod");
    const admin::ProfileFacts noDatabase =
        admin::profileFacts(profileModel({.productionDatabase = false, .withDatabase = false}));
    // Without a database there is no organisation name at all, as opposed to an empty one, and the
    // label still has a text to show.
    EXPECT_EQ(noDatabase.organisationName, std::nullopt);
    EXPECT_EQ(admin::mobileDatabaseLabel(noDatabase), "not connected");
    EXPECT_EQ(admin::mobileDatabaseLabel(admin::profileFacts(profileModel({.withSummary = false}))), "harbourside_prod")
        << "without a summary the database counts as not production";

    const admin::ProfileFacts developer =
        admin::profileFacts(profileModel({.servicesAddress = "https://tenant-dev.services.example.test/api"}));
    EXPECT_TRUE(developer.isDeveloperEnvironment);
    EXPECT_EQ(developer.servicesId, "tenant-dev");
    // Having a session model is not enough: without a profile the facts report no valid session.
    EXPECT_FALSE(admin::profileFacts(profileModel({.withProfile = false})).hasValidSession);

    // The id is what stands between the scheme, if there is one, and the first dot. Without a dot
    // the rest is taken whole, so localhost keeps its port.
    EXPECT_EQ(admin::servicesIdOf("https://alpha.beta.test"), "alpha");
    EXPECT_EQ(admin::servicesIdOf("alpha.beta.test"), "alpha");
    EXPECT_EQ(admin::servicesIdOf("https://localhost:5001"), "localhost:5001");
}

TEST(ProfileEntries, WhichEntriesShowAndWhenTheyAreEnabled)
{
    struct Case {
        admin::ProfileEntryInputs inputs;
        QStringList shown;
        QStringList disabled;
    };
    // Both lists are in display order. Support, when present, comes directly after the database
    // entry and does not simply go to the end.
    const QStringList withoutSupport = {"Switch database", "Help", "About Miravolt", "Settings", "Sign out"};
    const QStringList withSupport = {"Switch database", "Support", "Help", "About Miravolt", "Settings", "Sign out"};
    // Being a support user or an organisation admin is enough for the Support entry, and being
    // both adds it only once. Offline mode hides nothing: it disables switching and signing out
    // and leaves the other entries usable.
    const std::vector<Case> cases = {
        {{}, withoutSupport, {}},
        {{.supportUser = true}, withSupport, {}},
        {{.organisationAdmin = true}, withSupport, {}},
        {{.supportUser = true, .organisationAdmin = true}, withSupport, {}},
        {{.offlineModeActive = true}, withoutSupport, {"Switch database", "Sign out"}},
        {{.organisationAdmin = true, .offlineModeActive = true}, withSupport, {"Switch database", "Sign out"}},
    };
    for (const Case &c : cases) {
        // Labels are collected in the order profileEntries returns them, so comparing the lists
        // checks the sequence as well as the selection.
        QStringList shown;
        QStringList disabled;
        for (const admin::ProfileEntryState &entry : admin::profileEntries(c.inputs)) {
            shown << entry.label;
            if (!entry.enabled)
                disabled << entry.label;
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(disabled, c.disabled);
    }
    EXPECT_EQ(admin::connectivityIcon(true), "swap_horiz");
    EXPECT_EQ(admin::connectivityIcon(false), "cloud_off");
}

class ProfileTapTest : public ::testing::Test {
protected:
    // Each callback appends one word to `calls`, so a single list comparison covers which actions
    // ran, in what order and how often. `offline` is captured by value because the callbacks
    // outlive this call.
    admin::ProfileActions recording(bool offline)
    {
        admin::ProfileActions actions;
        actions.closeMenu = [this] { calls << "close"; };
        actions.showSupport = [this] { calls << "support"; };
        actions.launchHelp = [this] { calls << "help"; };
        actions.showAbout = [this] { calls << "about"; };
        actions.showSettings = [this] { calls << "settings"; };
        actions.signOut = [this] { calls << "signOut"; };
        // The flag becomes part of the recorded word: true is written as 1, so asking for a switch
        // appears as "switch 1".
        actions.switchEnvironment = [this](bool requested) { calls << QStringLiteral("switch %1").arg(requested); };
        actions.offlineModeActive = [offline] { return offline; };
        // Fixed to false, so in these tests the Support entry can only come from the session's
        // support user option.
        actions.organisationAdmin = [] { return false; };
        return actions;
    }

    // The network status is built on the fake service, so the service has to be declared first.
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    QStringList calls;
};

TEST_F(ProfileTapTest, EveryEntryClosesTheMenuFirstAndSwitchingIsGuarded)
{
    struct Case {
        const char *name;
        ProfileModelOptions options;
        bool offline;
        admin::ProfileEntry entry;
        QStringList calls;
    };
    using E = admin::ProfileEntry;
    // An empty list means the tap was refused before anything happened: the menu is not even
    // closed. That covers a hidden Support entry, signing out or switching while offline, and a
    // switch the session has already requested. In the accepted cases "close" comes before the
    // action, so the menu is gone by the time a dialog opens.
    const std::vector<Case> cases = {
        {"support user", {.supportUser = true}, false, E::Support, {"close", "support"}},
        {"support hidden", {}, false, E::Support, {}},
        {"help", {}, false, E::Help, {"close", "help"}},
        {"about", {}, false, E::About, {"close", "about"}},
        {"settings", {}, false, E::Settings, {"close", "settings"}},
        {"sign out", {}, false, E::SignOut, {"close", "signOut"}},
        {"sign out offline", {}, true, E::SignOut, {}},
        {"switch", {}, false, E::SwitchDatabase, {"close", "switch 1"}},
        {"switch already asked for", {.switchEnvironmentRequested = true}, false, E::SwitchDatabase, {}},
        {"switch offline", {}, true, E::SwitchDatabase, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own session, opened before the state is built and closed after the
        // state is gone. `calls` belongs to the fixture and is shared by the cases, so it is
        // cleared each time.
        testing_support::ScopedSession session(profileModel(c.options));
        calls.clear();
        admin::ProfileSectionState state(recording(c.offline));
        state.tap(c.entry);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(ProfilePicture, SourceOfTheStoredPicture)
{
    const QString png = QStringLiteral(
        "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    // Only https counts as a network picture; http and ftp fall back to the built-in avatar. So do
    // an empty text, an address with an unclosed bracket, a data address without a comma and one
    // with characters outside base64. A bad stored value therefore ends in a picture and not in an
    // error.
    const std::vector<std::pair<QString, admin::PictureSource>> cases = {
        {"https://pictures.example.test/me.jpg", admin::PictureSource::Network},
        {png, admin::PictureSource::Memory},
        {"http://pictures.example.test/me.jpg", admin::PictureSource::Asset},
        {"ftp://pictures.example.test/me.jpg", admin::PictureSource::Asset},
        {"", admin::PictureSource::Asset},
        {"http://[::1", admin::PictureSource::Asset},
        {"data:image/png;base64", admin::PictureSource::Asset},
        {"data:image/png;base64,@@@not base64@@@", admin::PictureSource::Asset},
        {"data:image/png;base64,aGVsbG8=", admin::PictureSource::Asset},
    };
    for (const auto &[text, source] : cases) {
        SCOPED_TRACE(text.toStdString());
        // The first argument is a picture chosen in the control. It is empty here, so the address
        // has to come from the session's profile.
        const std::optional<QUrl> address =
            admin::profilePictureAddress(std::nullopt, profileModel({.profilePicture = text.toStdString()}));
        EXPECT_EQ(admin::pictureSource(address), source);
    }
    EXPECT_EQ(admin::pictureSource(std::nullopt), admin::PictureSource::Asset);
    EXPECT_EQ(admin::profilePictureAddress(QUrl(png), profileModel({.profilePicture = "https://x.test/a.png"})), QUrl(png))
        << "the picture chosen in the control comes first";
    // QImage is null when the file cannot be loaded, so this fails if the asset is not compiled
    // into the test program.
    EXPECT_FALSE(QImage(QString::fromLatin1(admin::defaultAvatarAsset)).isNull()) << "the avatar asset is built in";
}

} // namespace profile_rules_test
