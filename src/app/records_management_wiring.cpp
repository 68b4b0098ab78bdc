/*
 * Puts the TRIM credentials page in front of the shell's dialog route, then runs the installers of
 * the TRIM search, the scanner page and the barcode find.
 */
#include "app/records_management_wiring.h"

#include "documents/barcode_find.h"
#include "documents/trim/configure_trim_credentials_page.h"
#include "documents/trim/search_trim_documents.h"
#include "shell/models/routes.h"
#include "widgets/device/device_permissions.h"

namespace app {

void installRecordsManagement()
{
    shell::PageFactories pages = shell::PageFactories::current();
    // The previous factory is captured and gets every other page name; without it, dialog pages
    // installed earlier would stop opening.
    pages.dialogPage = [previous = pages.dialogPage](QWidget *context,
                                                     const shell::PageFactories::DialogPageArguments &arguments) -> QWidget * {
        if (arguments.page == QStringLiteral("ConfigureTrimCredentialsPage"))
            return new documents::trim::ConfigureTrimCredentialsPage;
        return previous(context, arguments);
    };
    shell::PageFactories::install(std::move(pages));
    documents::trim::installTrimSearch();
    widgets::installBarcodeScannerPage();
    documents::installBarcodeFind();
}

} // namespace app
