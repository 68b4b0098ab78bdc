/*
 * Wraps the current object list editor factory so that one list page name opens the accounts pane,
 * then installs the security page. The wrapper captures the factory that is current at the call,
 * so the order of the installers matters.
 */
#include "app/security_wiring.h"

#include "admin/security/accounts_explorer.h"
#include "admin/security/security_page.h"
#include "explorers/object_list_editor_view.h"
#include "shell/models/routes.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace app {

void installSecurityAndAccounts()
{
    shell::PageFactories pages = shell::PageFactories::current();
    pages.objectListEditorPage = [previous = pages.objectListEditorPage](
                                     QWidget *context, const shell::PageFactories::ObjectListEditorArguments &arguments) -> QWidget * {
        // Other list pages go on to the captured factory, so its editors keep opening.
        if (arguments.listPage != QLatin1String("AccountsExplorer"))
            return previous(context, arguments);
        return new explorers::ObjectListEditorPage(
            [](QWidget *parent) -> QWidget * { return new admin::AccountsExplorer(parent); }, {}, std::nullopt);
    };
    shell::PageFactories::install(std::move(pages));
    admin::installSecurityPage();
}

} // namespace app
