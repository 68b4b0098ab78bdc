/*
 * Registers two builders with the object pages, one for the workstation grid and one for the
 * mobile table. When called, a builder takes the controller out of its arguments and passes
 * recordWillPop a second function, which creates the table under the parent the guard supplies.
 * The page receives what recordWillPop returns, not the table itself.
 */
#include "actions/estimates_and_costs_views.h"

#include "actions/estimates_and_costs_data_table_for_mobile.h"
#include "actions/estimates_and_costs_state.h"
#include "actions/new_estimates_and_costs_data_table_for_work_station.h"

#include "pages/dedicated_views.h"
#include "pages/object_page_dependencies.h"

namespace actions {

namespace {

// The page owns its controller and deletes its views before it.
std::shared_ptr<meta::RecordController> pageController(pages::PageRecordController *controller)
{
    // The aliasing constructor with an empty owner gives a pointer that counts no references and
    // deletes nothing. It does not keep the controller alive, and a weak_ptr made from it is
    // expired at once.
    return std::shared_ptr<meta::RecordController>(std::shared_ptr<void>(), controller);
}

} // namespace

void installEstimatesAndCostsViews()
{
    pages::registerDedicatedView(
        pages::dedicated_views::estimatesAndCostsForWorkStation,
        [](const pages::DedicatedViewArguments &arguments, QWidget *parent) -> QWidget * {
            pages::PageRecordController *controller = arguments.controller;
            // The inner function captures the controller pointer by value, so it does not depend
            // on the arguments reference outliving this call.
            return pages::ObjectPageDependencies::current().recordWillPop(
                *controller,
                [controller](QWidget *guardParent) -> QWidget * {
                    return new NewEstimatesAndCostsDataTableForWorkStation(pageController(controller),
                                                                           TaskGridServices::standard(), guardParent);
                },
                parent);
        });
    pages::registerDedicatedView(
        pages::dedicated_views::estimatesAndCostsForMobile,
        [](const pages::DedicatedViewArguments &arguments, QWidget *parent) -> QWidget * {
            pages::PageRecordController *controller = arguments.controller;
            return pages::ObjectPageDependencies::current().recordWillPop(
                *controller,
                [controller](QWidget *guardParent) -> QWidget * {
                    return new EstimatesAndCostsDataTableForMobile(pageController(controller), guardParent);
                },
                parent);
        });
}

} // namespace actions
