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

ViewsDependencies &installed()
{
    static ViewsDependencies dependencies = withDefaults({});
    return dependencies;
}

} // namespace

const ViewsDependencies &ViewsDependencies::current()
{
    return installed();
}

void ViewsDependencies::install(ViewsDependencies dependencies)
{
    installed() = withDefaults(std::move(dependencies));
}

} // namespace query
