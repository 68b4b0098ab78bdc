/*
 * Adds two import pages to the installed page factories by copying the current set, changing it
 * and installing it again, so its other entries are kept.
 */
#include "app/import_wiring.h"

#include "jobs/pages/import_page.h"
#include "jobs/pages/prepare_geopackage_import_page.h"
#include "shell/models/routes.h"

#include <utility>

namespace app {

void installImportPage()
{
    shell::PageFactories pages = shell::PageFactories::current();
    // The earlier factory is captured before the assignment replaces it; page names other than
    // "ImportPage" still go there.
    pages.namedPage = [previous = pages.namedPage](QWidget *context,
                                                   const shell::PageFactories::NamedPageArguments &arguments) -> QWidget * {
        if (arguments.page != QLatin1String("ImportPage"))
            return previous(context, arguments);
        return new jobs_pages::ImportPage;
    };
    pages.prepareGeoPackageImportPage = [](QWidget *, const miravolt_api::JobState &jobState) -> QWidget * {
        return new jobs_pages::PrepareGeoPackageImportPage(jobState);
    };
    shell::PageFactories::install(std::move(pages));
}

} // namespace app
