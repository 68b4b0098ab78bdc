#include "app/client_wiring.h"
#include "app/first_paint.h"
#include "app/main_window.h"
#include "app/shown_report.h"

#include "api/session/deployment_configuration.h"
#include "meta/json/encodable_types.h"
#include "meta/log/console.h"
#include "meta/metadata/metadata_registry.h"
#include "platform/application_links.h"
#include "platform/font_database.h"
#include "platform/start_up_heap.h"
#include "shell/start_up.h"
#include "store/encrypt_data.h"

#include <QApplication>
#include <QThreadPool>

namespace {

struct StartUpWorkersWait {
    StartUpWorkersWait() = default;
    StartUpWorkersWait(const StartUpWorkersWait &) = delete;
    StartUpWorkersWait &operator=(const StartUpWorkersWait &) = delete;
    ~StartUpWorkersWait() { QThreadPool::globalInstance()->waitForDone(); }
};

} // namespace

int main(int argc, char *argv[])
{
    // The start-up's allocations on this thread, the first frame's backing store among them,
    // come from a span of the heap on huge pages where the system offers them: a few page
    // faults in place of hundreds. The allocator is as before once the first frame is painted.
    platform::reserveStartUpHeap();
    // The embedded browser of the external sign-in shares its graphics contexts with the
    // application's: this is asked for before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    shell::GuardedApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("miravolt"));
    QApplication::setOrganizationName(QStringLiteral("miravolt"));

    // One client per user: a second one started with a link hands it to the first and ends,
    // before it starts any work of its own. The first takes links once its first screen is
    // up (below).
    const std::optional<QString> link = platform::linkArgument(QCoreApplication::arguments());
    if (link && platform::handOverLink(platform::linkServerName(), *link))
        return 0;

    // Whichever way main returns, the start-up workers below end before the application object
    // goes: the font database and the resources they read are torn down with it.
    const StartUpWorkersWait workersWait;

    // Start-up work that touches no widget runs on worker threads while this thread loads the
    // window and builds the first screen: the metadata documents; the font database; the
    // cryptography module, which the session's restore soon needs, and the descriptors of the
    // encodable value types. Each step is done again, at once, where it is needed.
    meta::MetadataRegistry::prefetchApplication();
    QThreadPool::globalInstance()->start([] { platform::prepareFontDatabase(); });
    QThreadPool::globalInstance()->start([] {
        store::EncryptData::prepare();
        meta::prepareEncodableTypes();
    });
    shell::programArgs() = QCoreApplication::arguments();
    app::installShownReport(application);

    platform::LocalApplicationLinks applicationLinks(link);
    platform::installApplicationLinks(&applicationLinks);

    // The deployment's environments and servers come from its configuration file; there is
    // no built-in fallback.
    const QString configPath = api::DeploymentConfiguration::locate(QCoreApplication::arguments(),
                                                                     QCoreApplication::applicationDirPath());
    auto configuration = api::DeploymentConfiguration::readFile(configPath);
    if (configuration.isFailure()) {
        meta::consolePrint("miravolt: cannot start: " + configuration.error()->toString());
        return 1;
    }
    api::DeploymentConfiguration::install(*configuration.value());

    // The client's services, pages and routes, and the hooks that need the window.
    app::MainWindow window;
    app::runAfterFirstPaint(window, [&applicationLinks] {
        platform::releaseStartUpHeap();
        if (!applicationLinks.listen(platform::linkServerName()))
            meta::consolePrint("Another client is running: links are not received by this one");
    });
    app::startClient(window);
    return application.exec();
}
