/*
 * Adds the download progress page to the page factories by wrapping the named-page factory already
 * in force.
 */
#include "app/downloads_wiring.h"

#include "jobs/pages/download_offline_data_progress_page.h"
#include "shell/models/routes.h"

#include <utility>

namespace app {

void installDownloadsPage()
{
    shell::PageFactories pages = shell::PageFactories::current();
    pages.namedPage = [previous = pages.namedPage](QWidget *context,
                                                   const shell::PageFactories::NamedPageArguments &arguments) -> QWidget * {
        if (arguments.page == QLatin1String("DownloadOfflineDataProgressPage"))
            return new jobs_pages::DownloadOfflineDataProgressPage;
        // Other names go on to the captured earlier factory, so pages installed before this call
        // keep working.
        return previous(context, arguments);
    };
    shell::PageFactories::install(std::move(pages));
}

} // namespace app
