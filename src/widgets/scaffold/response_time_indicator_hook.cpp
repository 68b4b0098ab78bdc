/*
 * Keeps one factory for the whole process, which the maker reads at each call and the setter
 * swaps, so a new factory affects later indicators and leaves existing ones as they are.
 */
#include "widgets/scaffold/response_time_indicator_hook.h"

#include <QWidget>

#include <utility>

namespace widgets {

namespace {

ResponseTimeIndicatorFactory &installedFactory()
{
    // Built at first use, so no static initialisation order matters.
    static ResponseTimeIndicatorFactory factory;
    return factory;
}

} // namespace

QWidget *makeResponseTimeIndicator(QWidget *parent)
{
    if (const ResponseTimeIndicatorFactory &factory = installedFactory())
        return factory(parent);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("responseTimeIndicator"));
    box->setFixedSize(20, 10);
    return box;
}

ResponseTimeIndicatorFactory setResponseTimeIndicatorFactory(ResponseTimeIndicatorFactory factory)
{
    return std::exchange(installedFactory(), std::move(factory));
}

} // namespace widgets
