#include "query/views/views_dependencies.h"

#include "query/views/selector_dialog.h"

#include <utility>

namespace query {

namespace {

ViewsDependencies withDefaults(ViewsDependencies d)
{
    if (!d.showSelectorDialog)
        d.showSelectorDialog = showSelectorDialogDefault;
    return d;
}

ViewsDependencies &installedViewsDependencies()
{
    static ViewsDependencies dependencies = withDefaults({});
    return dependencies;
}

} // namespace

const ViewsDependencies &ViewsDependencies::current()
{
    return installedViewsDependencies();
}

void ViewsDependencies::install(ViewsDependencies dependencies)
{
    installedViewsDependencies() = withDefaults(std::move(dependencies));
}

} // namespace query
