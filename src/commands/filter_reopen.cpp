#include "commands/filter_reopen.h"

#include "commands/command_dependencies.h"

#include <QPointer>

namespace commands {

void resetFilterAndReopen(QObject *context, std::int32_t filterId, std::string viewContextName,
                          miravolt_api::FilterType filterType)
{
    const CommandDependencies &dependencies = CommandDependencies::current();
    // The close may take the context with it; the page then opens from the window.
    const QPointer<QObject> guard(context);
    dependencies.closeNavigation(context);
    dependencies.showFilterBuilder(guard.data(), FilterBuilderRequest{.filterId = filterId,
                                                                      .viewContextName = std::move(viewContextName),
                                                                      .filterType = filterType});
}

} // namespace commands
