// The start-up: the order of its steps, the init error screen, the build information and the
// input filters.
#include "shell/start_up.h"

#include "meta/runtime/assets.h"
#include "meta/runtime/build_information.h"
#include "support/fake_connectivity_service.h"
#include "support/screenshot.h"
#include "api/network/network_status.h"
#include "shell/models/notification_store.h"
#include "run_task.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace shell;
using testing_support::runTask;

namespace {

// Every step notes its name; the one named `failing` throws.
StartUpSteps recordingSteps(std::vector<std::string> &log, const std::string &failing = {})
{
    // Builds an awaited step. The coroutine reads log, failing and name through its closure, so
    // the StartUpSteps that holds the closure has to outlive the run; log is held by reference and
    // must outlive it too.
    auto step = [&log, failing](std::string name) {
        return [&log, failing, name]() -> QCoro::Task<void> {
            // The name goes into the log before the throw, so a step that fails still shows as the
            // last entry.
            log.push_back(name);
            if (name == failing)
                throw std::runtime_error(name + " failed");
            // Makes the lambda a coroutine: without it the throw would leave the call itself
            // instead of being kept in the task until it is awaited.
            co_return;
        };
    };
    auto syncStep = [&log, failing](std::string name) {
        return [&log, failing, name] {
            log.push_back(name);
            if (name == failing)
                throw std::runtime_error(name + " failed");
        };
    };
    StartUpSteps s;
    s.initVersion = step("initVersion");
    s.initWindows = step("initWindows");
    s.initDeviceInfo = step("initDeviceInfo");
    s.loadSessionSettings = step("loadSessionSettings");
    // Logs load, not the member's name, so failing has to be load to stop here. The registry it
    // gives is a null pointer, which is enough because the setApplicationMetadata step below
    // ignores its argument.
    s.loadMetadata = [&log, failing]() -> QCoro::Task<std::shared_ptr<const meta::MetadataRegistry>> {
        log.push_back("load");
        if (failing == "load")
            throw std::runtime_error("load failed");
        co_return std::shared_ptr<const meta::MetadataRegistry>();
    };
    s.registerEncodableTypes = syncStep("registerEncodableTypes");
    s.supportedContentTypes = step("supportedContentTypes");
    s.setApplicationMetadata = [&log](std::shared_ptr<const meta::MetadataRegistry>) { log.push_back("setApplication"); };
    s.initFileTransfers = step("initFileTransfers");
    s.initStoredContextQueries = step("initStoredContextQueries");
    s.initCurrentObjectTracking = syncStep("initCurrentObjectTracking");
    return s;
}

// Answers the assets of `files`; any other path fails as a missing asset.
AssetReader assetsOf(std::map<QString, QByteArray> files)
{
    // The map is copied into the closure, so the reader can be kept and called after assetsOf has
    // returned. The exception for an unknown path is thrown inside the coroutine and reaches the
    // one who awaits the task.
    return [files](QString path) -> QCoro::Task<QByteArray> {
        const auto it = files.find(path);
        if (it == files.end())
            throw meta::AssetNotFound(path);
        co_return QByteArray(it->second);
    };
}

class StartUpTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so events still queued by a test are handled while
    // the connectivity, network and notification objects exist.
    void TearDown() override { testing_support::processPendingEvents(); }

    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    ScopedNotificationStore notifications;
};

TEST_F(StartUpTest, InitRunsEveryStepInOrderAndStopsAtTheFirstFailure)
{
    std::vector<std::string> log;
    // The provider list outlives a test, so names left by an earlier one would break the exact
    // comparison below.
    locationSearchProviders().clear();
    StartUpSteps steps = recordingSteps(log);
    // With no function given for this step, init is expected to add two names of its own to the
    // emptied list.
    steps.appendLocationSearchProviders = nullptr;
    runTask(init(steps));
    const std::vector<std::string> order = {"initVersion", "initWindows", "initDeviceInfo", "loadSessionSettings",
                                            "load", "registerEncodableTypes", "supportedContentTypes",
                                            "setApplication", "initFileTransfers", "initStoredContextQueries",
                                            "initCurrentObjectTracking"};
    EXPECT_EQ(log, order);
    EXPECT_EQ(locationSearchProviders(),
              (std::vector<QString>{QStringLiteral("GoogleLocationSearchProvider"), QStringLiteral("AzureLocationSearchProvider")}));

    log.clear();
    QMainWindow window;
    // loadSessionSettings is the fourth step, so the log holds four names and load is not reached.
    // Main returns normally after the failure and leaves the error screen in the window.
    runTask(Main(window, recordingSteps(log, "loadSessionSettings")));
    EXPECT_EQ(log, (std::vector<std::string>{"initVersion", "initWindows", "initDeviceInfo", "loadSessionSettings"}));
    EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("initErrorScreen")) << "the root is not started";
}

TEST_F(StartUpTest, InitErrorScreenShowsTheWorkingDirectoryAndTheError)
{
    const QByteArray appInfo = R"({"marketingVersion": "1.0"})";
    struct Case {
        const char *name;
        std::map<QString, QByteArray> assets;
        QString error;
    };
    const Case cases[] = {
        {"version.json missing", {{QStringLiteral("appinfo.json"), appInfo}}, QStringLiteral("path not found: version.json")},
        {"commitId a number",
         {{QStringLiteral("version.json"), R"({"commitId": 42})"}, {QStringLiteral("appinfo.json"), appInfo}},
         QStringLiteral("version.json: \"commitId\" is not a text")},
    };
    for (const Case &c : cases) {
        std::vector<std::string> log;
        StartUpSteps steps = recordingSteps(log);
        // The recording step is swapped for the real initVersion, which writes nothing to log. As
        // it is the first step, an empty log after Main shows that no later step ran.
        steps.initVersion = [read = assetsOf(c.assets)] { return initVersion(read); };
        QMainWindow window;
        window.resize(800, 600);
        runTask(Main(window, steps));
        EXPECT_TRUE(log.empty()) << c.name;
        const auto *screen = qobject_cast<QScrollArea *>(window.centralWidget());
        ASSERT_TRUE(screen) << c.name;
        const QList<QLabel *> labels = screen->widget()->findChildren<QLabel *>();
        // The labels are taken by index below, so the test must stop here when there are not two
        // of them: the working directory first, then the error.
        ASSERT_EQ(labels.size(), 2) << c.name;
        EXPECT_EQ(labels[0]->text(), QStringLiteral("CWD ") + QDir::currentPath());
        EXPECT_TRUE(labels[1]->text().startsWith(c.error + QStringLiteral("\n\n"))) << labels[1]->text().toStdString();
        EXPECT_EQ(labels[1]->font().pixelSize(), 14);
        EXPECT_EQ(labels[1]->textFormat(), Qt::PlainText);
        EXPECT_TRUE(screen->findChildren<QPushButton *>().isEmpty());
        EXPECT_EQ(screen->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
        testing_support::saveScreenshot(&window, QStringLiteral("init_error_screen"));
    }
}

TEST(BuildInformation, ReadsTheAssetsAndNamesThePackageFolder)
{
    struct Case {
        const char *name;
        QByteArray version;
        QByteArray appInfo;
        QString folder;
        QString versionText;
        QString commitText;
    };
    const Case cases[] = {
        {"both present", R"({"version": "1.2", "commitId": "abc", "buildVersion": "1.2.0.7"})",
         R"({"windowsPackageFamilyName": "fam"})", QStringLiteral("Miravolt_1.2.0.7_x64__fam"), QStringLiteral("1.2"),
         QStringLiteral("abc")},
        {"buildVersion absent", R"({"version": "1.2"})", R"({"windowsPackageFamilyName": "fam"})",
         QStringLiteral("Miravolt_null_x64__fam"), QStringLiteral("1.2"), QStringLiteral("dev")},
        {"both absent", R"({})", R"({})", QStringLiteral("Miravolt_null_x64__null"), QStringLiteral("na"),
         QStringLiteral("dev")},
    };
    for (const Case &c : cases) {
        runTask(initVersion(assetsOf({{QStringLiteral("version.json"), c.version}, {QStringLiteral("appinfo.json"), c.appInfo}})));
        EXPECT_EQ(meta::buildInformation().packageFolderName(), c.folder) << c.name;
        EXPECT_EQ(meta::buildInformation().versionText(), c.versionText) << c.name;
        EXPECT_EQ(meta::buildInformation().commitIdText(), c.commitText) << c.name;
    }
    // The build information is global; an empty one is put back so that the values of the last
    // case do not reach later tests.
    meta::setBuildInformation({});
}

// Counts the mouse presses it receives.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

TEST(InputFilters, APressAtTheWindowOriginHasNoEffect)
{
    installPointerFilter();
    PressCounter widget;
    widget.resize(100, 100);
    widget.show();
    // QTest takes (0, 0) for "the centre", so the events are sent as they are.
    const auto press = [&](QPointF at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // sendEvent delivers before it returns and passes through the application's event filters,
        // so the event can live on the stack and the counter can be read at once.
        QCoreApplication::sendEvent(&widget, &event);
    };
    press(QPointF(0, 0));
    EXPECT_EQ(widget.presses, 0);
    // One zero coordinate is not enough to drop a press: x = 0 with y = 0 is stopped, x = 0 with y
    // = 1 goes through.
    press(QPointF(0, 1));
    EXPECT_EQ(widget.presses, 1);
}

} // namespace
