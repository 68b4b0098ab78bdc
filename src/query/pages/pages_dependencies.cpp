#include "query/pages/pages_dependencies.h"

#include <QLabel>

#include <utility>

namespace query {

namespace {

PagesDependencies withDefaults(PagesDependencies d)
{
    if (!d.recordListView)
        d.recordListView = [](const ContextQuery &query, auto, QWidget *parent) -> QWidget * {
            auto *label = new QLabel(QString::fromStdString(query.toString()), parent);
            label->setObjectName(QStringLiteral("viewRecords"));
            return label;
        };
    return d;
}

PagesDependencies &installed()
{
    static PagesDependencies dependencies = withDefaults({});
    return dependencies;
}

} // namespace

const PagesDependencies &PagesDependencies::current()
{
    return installed();
}

void PagesDependencies::install(PagesDependencies dependencies)
{
    installed() = withDefaults(std::move(dependencies));
}

} // namespace query
