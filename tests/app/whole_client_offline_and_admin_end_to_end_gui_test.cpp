// The whole client end to end, its offline and administration paths, against the fixture
// server. Offline: the asset list's offline download; "Enable features in development" and
// "Use Miravolt in offline mode" turned on in the Device Preferences; the server goes away;
// asset 3 is edited and saved into the stash and tagged as inspected (a new inspection, stashed
// too); the client is started again on the same data; the server comes back on its port with
// its data; offline mode off sends the edit and the inspection, each once. An API token made
// from "Device Connections" reaches the clipboard once and is not offered again once the page is
// left and opened anew. A device setting changed in the Device Preferences is kept over a start
// of the client again. No console line, file of the run's folders or text on screen at a
// screenshot holds a password, token or code the run used.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "code_radio.h"
#include "drawer_tools.h"
#include "event_loop_stall_meter.h"
#include "secret_scan.h"

#include "admin/create_token_page.h"
#include "admin/device_connections_page.h"
#include "admin/profile/profile_menu.h"
#include "admin/profile/profile_photo.h"
#include "admin/setting_tiles.h"
#include "admin/settings_page.h"
#include "admin/system_options_setting_page.h"
#include "jobs/job_monitor_store.h"
#include "jobs/downloaded_data_fetch.h"
#include "meta/records/stash_status.h"
#include "meta/settings/preference_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "store/sync_manager.h"
#include "support/run_task.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace whole_client_offline_and_admin_end_to_end {

using namespace end_to_end_testing;

// Reads and writes the preference store in force at each call, as a start of the program
// finds the files of its data folder: a settings store on it starts empty, as in a new process.
class InForcePreferences final : public meta::PreferenceStore {
public:
    QCoro::Task<std::optional<nlohmann::ordered_json>> read(std::string key) override
    {
        co_return co_await meta::preferencesStore().read(std::move(key));
    }
    QCoro::Task<void> write(std::string key, nlohmann::ordered_json value) override
    {
        co_await meta::preferencesStore().write(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(std::string key) override { co_await meta::preferencesStore().remove(std::move(key)); }
};

// The stash's entries as a failure message shows them: each one's title and status.
std::string stashEntriesText(const std::vector<store::StashEntryInfo> &entries)
{
    std::string text;
    for (const store::StashEntryInfo &entry : entries)
        text += "\n  " + entry.title.value_or("(no title)") + ": " + meta::stashItemStatusName(entry.status);
    return text;
}

class WholeClientEndToEnd : public ClientEndToEnd {
protected:
    // The client started again as a new process starts it: the window made anew, and the
    // device settings read from the data folder's files into a store that starts empty. The
    // window goes before the store, also when a step fails.
    struct StartedAgain {
        explicit StartedAgain(WholeClientEndToEnd &test) : test(test)
        {
            test.pauseMeter();
            test.window.reset();
        }
        ~StartedAgain() { test.window.reset(); }
        WholeClientEndToEnd &test;
        InForcePreferences preferences;
        meta::ScopedSettingsStore settings{preferences};
    };

    // A screenshot of the step, with the texts on screen kept for the secret scan: the test's
    // work, left out of the path's event loop gaps. What the client has posted is done first.
    void shot(const QString &step)
    {
        testing_support::processPendingEvents();
        const auto take = [&] {
            shownTexts << textsOnScreen();
            screenshot(QStringLiteral("whole_client_") + step);
        };
        if (meter)
            meter->leaveOut(take);
        else
            take();
    }

    // The path's event loop gaps are measured from the client signed in on, but for a start of
    // the client again (the window made anew, the data read), which is no turn of the path.
    void meterFromHere() { meter.emplace(); }
    void pauseMeter()
    {
        if (!meter)
            return;
        longestGap = std::max(longestGap, meter->longestMs());
        longestThreadGap = std::max(longestThreadGap, meter->longestThreadMs());
        meter.reset();
    }
    void reportGaps(const char *path)
    {
        pauseMeter();
        std::cout << path << ": longest event loop gap " << longestThreadGap << " ms of the UI thread's own time ("
                  << longestGap << " ms in real time)" << std::endl;
    }

    // Where the client comes up after a start: signed in afresh, or at once (the session kept)
    // on the environment choice or the main layout.
    void comeUpSignedIn()
    {
        QString page;
        const bool cameUp = waitUntil([&] {
            // Offline, the main layout's header has no find box.
            for (const char *name : {"email", "BeginButton", "mainLayout"})
                if (shown(root(), QString::fromLatin1(name), 0))
                    page = QString::fromLatin1(name);
            return !page.isEmpty();
        }, 60'000);
        if (!cameUp)
            shot(QStringLiteral("come_up_failed"));
        ASSERT_TRUE(cameUp) << topTexts().toStdString() << " session " << int(api::sessionStore().model().status())
                            << " restored " << api::sessionStore().restored();
        if (page == QLatin1String("email")) {
            ASSERT_NO_FATAL_FAILURE(signInToHome());
        } else if (page == QLatin1String("BeginButton")) {
            ASSERT_NO_FATAL_FAILURE(beginEnvironment());
        }
    }

    // The header photo's menu, then its "Settings": the settings' card grid, then the card
    // "Device Preferences": answers its settings page.
    admin::SettingsPage *openDevicePreferences()
    {
        auto *photo = shown<admin::ProfilePhoto>(root(), QStringLiteral("profilePhoto"));
        EXPECT_TRUE(photo) << "the header shows the photo";
        if (!photo)
            return nullptr;
        QTest::mouseClick(photo, Qt::LeftButton, {}, photo->rect().center());
        QAbstractButton *settings = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            admin::ProfileMenu *menu = admin::ProfileMenu::topmost();
            settings = menu && menu->scale() == 1.0 ? buttonWith(menu, QStringLiteral("Settings")) : nullptr;
            return settings != nullptr;
        })) << "the profile menu offers Settings";
        if (!settings)
            return nullptr;
        shell::Routes::clearTabGuard();
        click(settings);
        auto *grid = shown<admin::SystemOptionsSettingPage>(root(), QStringLiteral("SystemOptionsSettingPage"));
        EXPECT_TRUE(grid && waitUntil([&] { return grid->card(QStringLiteral("Device Preferences")) != nullptr; }))
            << "the settings' card grid with Device Preferences";
        if (!grid || !grid->card(QStringLiteral("Device Preferences")))
            return nullptr;
        click(grid->card(QStringLiteral("Device Preferences")));
        admin::SettingsPage *device = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            QWidget *view = grid->view(QStringLiteral("Device Preferences"));
            device = view ? (qobject_cast<admin::SettingsPage *>(view) ? qobject_cast<admin::SettingsPage *>(view)
                                                                       : view->findChild<admin::SettingsPage *>())
                          : nullptr;
            return device && device->isVisible() && !device->shownTitles().isEmpty();
        })) << "the card opens the device settings";
        if (device)
            shot(QStringLiteral("device_preferences_%1").arg(++preferencesOpened));
        return device;
    }

    // The switch of the device setting `key` on the Device Preferences page shown now.
    admin::SettingSwitch *settingSwitch(const std::string &key)
    {
        admin::SettingSwitch *found = nullptr;
        waitUntil([&] {
            for (auto *page : root()->findChildren<admin::SettingsPage *>())
                if (page->isVisible())
                    if (auto *tile = qobject_cast<admin::BooleanSettingTile *>(page->tile(key)); tile && tile->isVisible())
                        found = tile->switchButton();
            return found != nullptr;
        });
        return found;
    }

    // Turns the device setting `key` to `on` with its switch, and waits until it is stored.
    void turnSetting(const std::string &key, bool on, const QString &step)
    {
        admin::SettingSwitch *toggle = settingSwitch(key);
        ASSERT_TRUE(toggle) << "the Device Preferences show " << key << ": "
                            << [this] {
                                   QStringList titles;
                                   for (auto *page : root()->findChildren<admin::SettingsPage *>())
                                       titles << page->shownTitles();
                                   return titles;
                               }()
                                   .join(", ")
                                   .toStdString();
        if (toggle->isChecked() != on)
            click(toggle);
        ASSERT_TRUE(waitUntil([&] {
            admin::SettingSwitch *shownSwitch = settingSwitch(key);
            return shownSwitch && shownSwitch->isChecked() == on && storedSetting(key) == on;
        })) << key << " is stored as " << on << ": switch " << (settingSwitch(key) ? settingSwitch(key)->isChecked() : -1)
            << ", enabled " << (settingSwitch(key) ? settingSwitch(key)->isEnabled() : -1) << ", stored "
            << testing_support::runTask(meta::preferencesStore().read("session_settings")).value_or(nullptr).dump();
        shot(step);
    }

    // What the preference files hold for the device setting `key` (stored under its kind and key).
    static std::optional<bool> storedSetting(const std::string &key)
    {
        const std::optional<nlohmann::ordered_json> stored =
            testing_support::runTask(meta::preferencesStore().read("session_settings"));
        if (!stored || !stored->is_object())
            return std::nullopt;
        for (const auto &[id, value] : stored->items())
            if (id.ends_with("(" + key + ")") && value.is_boolean())
                return value.get<bool>();
        return std::nullopt;
    }

    // The run wrote out none of `secrets` nor those the fixture saw: not in the console, the
    // files of its folders (logs, exports, databases, screenshots) or the texts on screen at a
    // screenshot.
    void expectNoSecretWrittenOut(QStringList secrets)
    {
        secrets << secretsOf(*server);
        secrets.removeDuplicates();
        ASSERT_GE(secrets.size(), 2) << "the run sent tokens or codes";
        const QString printed = QString::fromStdString(console.text()) + QString::fromUtf8(programOutput);
        for (const QString &secret : secrets)
            EXPECT_FALSE(printed.contains(secret)) << "console: " << secret.left(6).toStdString();
        EXPECT_EQ(filesHolding(appData.path(), secrets), QStringList());
        EXPECT_EQ(filesHolding(xdg.path(), secrets), QStringList());
        EXPECT_EQ(filesHolding(testing_support::screenshotDirectory(), secrets, QStringLiteral("end_to_end_whole_client_*")),
                  QStringList());
        EXPECT_FALSE(shownTexts.isEmpty());
        EXPECT_EQ(textsHolding(shownTexts, secrets), QStringList());
    }

    QStringList shownTexts;
    int preferencesOpened = 0;

    std::optional<StallMeter> meter;
    qint64 longestGap = 0;
    qint64 longestThreadGap = 0;
};

// The offline paths on a server of their own, which goes away and comes back.
class WholeClientOfflineEndToEnd : public WholeClientEndToEnd {
protected:
    void SetUp() override
    {
        ownServer = FixtureServer::start();
        setUpWith(*ownServer);
        // The demo organisation's users count as staff: "Enable features in development",
        // which offline work needs, is theirs to turn on.
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QJsonObject config = QJsonDocument::fromJson(file.readAll()).object();
        config["staffMailDomains"] = QJsonArray{QStringLiteral("harbourside.test")};
        file.resize(0);
        file.write(QJsonDocument(config).toJson());
    }

    void TearDown() override
    {
        // The rest of the run reads the device settings of the shared store.
        meta::setSetting.dispatch(meta::useAppInOfflineMode()->update(false));
        window.reset();
    }

    // "Download Offline Data" of the asset list's task drawer, confirmed; waits until the
    // copy is fetched.
    void downloadAssetList()
    {
        QWidget *page = listPage();
        ASSERT_TRUE(page);
        QAbstractButton *download = nullptr;
        if (!waitUntil([&] { return (download = drawerButton(page, QStringLiteral("Download Offline Data"))) != nullptr; }, 2'000)) {
            click(shown(page, QStringLiteral("tasksButton")));
            ASSERT_TRUE(waitUntil([&] { return (download = drawerButton(page, QStringLiteral("Download Offline Data"))) != nullptr; }))
                << "the task drawer offers the download";
        }
        shot(QStringLiteral("offline_download_offered"));
        click(download);
        QAbstractButton *confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (confirm = answerButton(QStringLiteral("Confirm"))) != nullptr; }));
        shot(QStringLiteral("offline_download_confirm"));
        click(confirm);
        QString jobId;
        ASSERT_TRUE(waitUntil([&] {
            for (const miravolt_api::JobState &state : jobs::jobMonitorStore().forType(miravolt_api::JobType_DownloadOfflineData))
                jobId = QString::fromStdString(state.job_key().job_id());
            return !jobId.isEmpty();
        })) << "the download's job is monitored";
        ASSERT_TRUE(waitUntil([&] {
            return !server->journal(QStringLiteral("OfflineDataService/GetDownloadedData")).isEmpty() && jobs::syncJobKeyList().empty();
        }, 60'000)) << "the prepared data is fetched";
        EXPECT_FALSE(jobs::downloadFetches().isIncomplete(jobId.toStdString()));
        dismissDialogs();
        shot(QStringLiteral("offline_download_done"));
    }

    // The page of the desktop tab titled `title`, shown again with a click on its header (its
    // close button has the title as tool tip).
    QWidget *showTabOf(const QString &title)
    {
        shell::Routes::clearTabGuard();
        for (QAbstractButton *close : root()->findChildren<QAbstractButton *>(QStringLiteral("tabCloseButton")))
            if (close->isVisible() && close->toolTip() == title && close->parentWidget())
                QTest::mouseClick(close->parentWidget(), Qt::LeftButton, {}, QPoint(12, close->parentWidget()->height() / 2));
        return shown(root(), QStringLiteral("objectPage"));
    }

    static std::vector<store::StashEntryInfo> stash() { return testing_support::runTask(store::SyncManager::stashList()); }

    std::unique_ptr<FixtureServer> ownServer;
    testing_support::FakeConnectivityService connectivity{{"ethernet"}};
};

TEST_F(WholeClientOfflineEndToEnd, AnEditStashedWithTheServerGoneIsSentOnceAfterARestartWhenTheServerIsBack)
{
    network.emplace(connectivity);
    startClient();
    ASSERT_NO_FATAL_FAILURE(comeUpSignedIn());
    meterFromHere();
    ASSERT_TRUE(openDevicePreferences());
    ASSERT_NO_FATAL_FAILURE(turnSetting("enable_features_in_development", true, QStringLiteral("features_in_development_on")));
    ASSERT_TRUE(api::isOfflineFunctionalityAvailable(api::sessionStore().model()));
    closeTab(QStringLiteral("Settings"));
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    ASSERT_NO_FATAL_FAILURE(downloadAssetList());
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page) << "asset 3's page opens";
    shot(QStringLiteral("offline_asset_online"));

    // The user turns offline work on, and the server goes away.
    ASSERT_TRUE(openDevicePreferences());
    ASSERT_NO_FATAL_FAILURE(turnSetting("use_app_in_offline_mode", true, QStringLiteral("offline_mode_on")));
    ASSERT_TRUE(waitUntil([] { return api::offlineModeActive(); }));
    closeTab(QStringLiteral("Settings"));
    ownServer->closeListener();

    // The edit of asset 3 goes to the stash, and the page says so.
    page = showTabOf(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page && waitUntil([&] { return fieldEdit(page, "AssetDescription") != nullptr; })) << desktopTabTitles().join(", ").toStdString();
    typeIntoEditor(fieldEdit(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 offline"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 1; }));
    save(page);
    ASSERT_TRUE(waitUntil([&] { return labelShown(api::savedInStashMessage) != nullptr; })) << topTexts().toStdString();
    std::vector<store::StashEntryInfo> pending;
    ASSERT_TRUE(waitUntil([&] { return (pending = stash()).size() == 1; })) << "the edit is kept in the stash";
    EXPECT_EQ(pending[0].status, meta::StashItemStatus::SavedModifiedForLater);
    shot(QStringLiteral("offline_edit_stashed"));

    // An inspection made offline: the drawer's "Tag as Inspected", its type, "Save".
    QAbstractButton *tag = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QWidget *drawer = shown(root(), QStringLiteral("recordTaskDrawer"), 0);
        return drawer && (tag = buttonWith(drawer, QStringLiteral("Tag as Inspected"))) != nullptr;
    })) << "the drawer offers Tag as Inspected offline";
    shell::Routes::clearTabGuard();
    click(tag);
    QPointer<QWidget> tagDialog = shown(root(), QStringLiteral("CommandForRecordModelPage"));
    ASSERT_TRUE(tagDialog) << topTexts().toStdString();
    const auto surveyRadio = [&] { return codeRadio(tagDialog, QStringLiteral("Condition survey")); };
    QRadioButton *survey = nullptr;
    const bool typesShown = waitUntil([&] { return (survey = surveyRadio()) != nullptr; });
    if (!typesShown)
        shot(QStringLiteral("offline_tag_without_types"));
    ASSERT_TRUE(typesShown) << "the inspection types come from the offline copy";
    QTest::mouseClick(survey, Qt::LeftButton, {}, QPoint(8, survey->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return (survey = surveyRadio()) && survey->isChecked(); }));
    shot(QStringLiteral("offline_tag_dialog"));
    // The user takes a while over the form: the stash keeps its working copy, the choice made.
    const auto holds = [](const std::vector<store::StashEntryInfo> &entries, meta::RecordType type) {
        return std::any_of(entries.begin(), entries.end(), [type](const store::StashEntryInfo &entry) {
            return entry.recordKey.type() == type && entry.recordKey.typeParameter() == "tag_asset_as_inspected";
        });
    };
    ASSERT_TRUE(waitUntil([&] { return holds(pending = stash(), meta::RecordType::Object); }, 30'000))
        << "the open form's copy is kept:" << stashEntriesText(pending);
    click(buttonWith(tagDialog, QStringLiteral("Save")));
    // The inspection is kept as one entry, its form's copy part of it.
    ASSERT_TRUE(waitUntil([&] { return holds(pending = stash(), meta::RecordType::Command); }))
        << "the inspection is kept in the stash too:" << stashEntriesText(pending);
    EXPECT_EQ(pending.size(), 2u) << stashEntriesText(pending);
    EXPECT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("CommandForRecordModelPage"), 0); })) << "the dialog closes";
    shot(QStringLiteral("offline_inspection_stashed"));

    // The client is started again on the same data, the server still gone.
    const StartedAgain startedAgain(*this);
    startClient();
    ASSERT_NO_FATAL_FAILURE(comeUpSignedIn());
    meterFromHere();
    shot(QStringLiteral("offline_restarted"));
    const std::vector<store::StashEntryInfo> kept = stash();
    ASSERT_EQ(kept.size(), 2u) << "the stash is kept over the start:" << stashEntriesText(kept);
    EXPECT_TRUE(meta::getSetting(&meta::useAppInOfflineMode).value_or(false)) << "offline work stays on, read from the files";
    EXPECT_TRUE(api::offlineModeActive());

    // The server comes back on its port with its data; offline work off sends the stash once.
    ownServer->listenAgain();
    EXPECT_TRUE(server->journal(QStringLiteral("AssetService/UpdateAsset")).isEmpty()) << "nothing was sent offline";
    EXPECT_TRUE(server->journal(QStringLiteral("AssetService/TagAsInspected")).isEmpty());
    ASSERT_TRUE(openDevicePreferences());
    ASSERT_NO_FATAL_FAILURE(turnSetting("use_app_in_offline_mode", false, QStringLiteral("offline_mode_off")));
    ASSERT_TRUE(waitUntil([&] {
        return !server->journal(QStringLiteral("AssetService/UpdateAsset")).isEmpty() &&
               !server->journal(QStringLiteral("AssetService/TagAsInspected")).isEmpty();
    }, 30'000)) << "the stashed edit and inspection are sent";
    ASSERT_TRUE(waitUntil([&] { return !store::SyncManager::running() && stash().empty(); })) << "the stash empties";
    store::SyncManager::autoSubmitStashItems(window.get());
    ASSERT_TRUE(waitUntil([] { return !store::SyncManager::running(); }));
    const QJsonArray updates = server->journal(QStringLiteral("AssetService/UpdateAsset"));
    // The stash's steps as the console tells them, should an entry go up twice.
    ASSERT_EQ(updates.size(), 1) << "sent once: " << [&] {
        std::string out;
        for (const QString &line : QString::fromStdString(console.text()).split('\n'))
            if (line.startsWith("persisted") || line.startsWith("cleared") || line.startsWith("sync") || line.startsWith("command"))
                out += line.left(300).toStdString() + "\n";
        return out;
    }();
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    EXPECT_EQ(sent["Updated"].toObject()["AssetDescription"].toString(), QStringLiteral("Inlet Pump 1 offline"));
    const QJsonArray tagged = server->journal(QStringLiteral("AssetService/TagAsInspected"));
    ASSERT_EQ(tagged.size(), 1) << "sent once";
    EXPECT_EQ(tagged[0].toObject()["request"].toObject()["AssetIDs"].toArray(), QJsonArray{3});
    EXPECT_EQ(tagged[0].toObject()["request"].toObject()["Inspection"].toObject()["InspectionType"].toInt(), 1);
    shot(QStringLiteral("offline_stash_sent"));
    reportGaps("the offline download, offline work, a start again and the stash sent");
    expectNoSecretWrittenOut({});
}

TEST_F(WholeClientEndToEnd, AnApiTokenIsGivenOnceAndNotOfferedAgainWhenThePageIsOpenedAnew)
{
    startClient();
    // A refused password first: it is written out nowhere either.
    signIn(QStringLiteral("not-the-password"));
    QWidget *refused = shown(root(), QStringLiteral("commonDialog"));
    ASSERT_TRUE(refused);
    shot(QStringLiteral("token_refused_sign_in"));
    click(buttonWith(refused, QStringLiteral("Ok")));
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    meterFromHere();

    shell::ContextMenuRow *entry = administrationRow(root(), QStringLiteral("Device Connections"));
    ASSERT_TRUE(entry);
    shell::Routes::clearTabGuard();
    click(entry);
    const auto connections = [&] { return shown<admin::DeviceConnectionsPage>(root(), QStringLiteral("DeviceConnectionsPage")); };
    ASSERT_TRUE(connections());
    shell::Routes::clearTabGuard();
    click(shown(connections(), QStringLiteral("addDeviceConnectionButton")));
    auto *tokenPage = shown<admin::CreateTokenPage>(root(), QStringLiteral("CreateTokenPage"));
    ASSERT_TRUE(tokenPage);
    typeInto(tokenPage->nameInput(), QStringLiteral("Field tablet"));
    shot(QStringLiteral("token_new"));

    QGuiApplication::clipboard()->clear();
    click(tokenPage->tokenButton());
    // The copy's confirmation shows for a moment: the picture is taken as soon as it shows.
    bool confirmed = false;
    ASSERT_TRUE(waitUntil([&] {
        if (!confirmed && labelShown(QStringLiteral("Copied Token!"))) {
            confirmed = true;
            shot(QStringLiteral("token_copied"));
        }
        return confirmed && tokenPage->findChild<QWidget *>(QStringLiteral("copyTokenButton")) != nullptr;
    })) << "the second sign-in gives a token and says it is copied";
    const QString token = QGuiApplication::clipboard()->text();
    ASSERT_GE(token.size(), 6) << "the token is on the clipboard, its one showing";

    // Left and opened anew, the page offers a new token, never the one given.
    closeTab(QStringLiteral("Create token"));
    ASSERT_TRUE(waitUntil([&] { return connections() != nullptr; })) << desktopTabTitles().join(", ").toStdString();
    QGuiApplication::clipboard()->clear();
    shell::Routes::clearTabGuard();
    click(shown(connections(), QStringLiteral("addDeviceConnectionButton")));
    QPointer<admin::CreateTokenPage> again;
    ASSERT_TRUE(waitUntil([&] {
        again = shown<admin::CreateTokenPage>(root(), QStringLiteral("CreateTokenPage"), 0);
        return again && again->findChild<QWidget *>(QStringLiteral("createTokenButton"));
    })) << "the new page offers Create Token";
    EXPECT_FALSE(again->findChild<QWidget *>(QStringLiteral("copyTokenButton")));
    EXPECT_FALSE(again->nameInput()->isReadOnly());
    EXPECT_TRUE(again->nameInput()->text().isEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty()) << "nothing puts the token back";
    // The picture waits for the first copy's confirmation to go.
    waitUntil([&] { return !labelShown(QStringLiteral("Copied Token!")); });
    shot(QStringLiteral("token_page_anew"));
    reportGaps("an API token given once");
    expectNoSecretWrittenOut({token, QStringLiteral("not-the-password")});
}

TEST_F(WholeClientEndToEnd, ADeviceSettingChangedInTheDevicePreferencesIsKeptOverAStartAgain)
{
    // "Include title in secondary tabs", on by default.
    const std::string key = "change_sub_tab_with_text";
    startClient();
    ASSERT_NO_FATAL_FAILURE(comeUpSignedIn());
    meterFromHere();
    ASSERT_TRUE(openDevicePreferences());
    ASSERT_NO_FATAL_FAILURE(turnSetting(key, false, QStringLiteral("setting_changed")));

    {
        const StartedAgain startedAgain(*this);
        ASSERT_TRUE(meta::getSetting(&meta::changeSubTabWithText).value_or(false)) << "a store of its own, empty";
        startClient();
        ASSERT_NO_FATAL_FAILURE(comeUpSignedIn());
        meterFromHere();
        ASSERT_TRUE(openDevicePreferences());
        admin::SettingSwitch *toggle = settingSwitch(key);
        ASSERT_TRUE(toggle);
        EXPECT_FALSE(toggle->isChecked()) << "the setting is kept";
        EXPECT_FALSE(meta::getSetting(&meta::changeSubTabWithText).value_or(true));
        shot(QStringLiteral("setting_kept_after_start"));
        ASSERT_NO_FATAL_FAILURE(turnSetting(key, true, QStringLiteral("setting_back")));
        reportGaps("a device setting changed and kept over a start again");
    }
    meta::setSetting.dispatch(meta::changeSubTabWithText()->update(true));
    expectNoSecretWrittenOut({});
}

} // namespace whole_client_offline_and_admin_end_to_end
