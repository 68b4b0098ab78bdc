/*
 * Adapts the lists' filter and selection controllers to the interfaces the app bar expects. Calls
 * go down to the controller and its changed signal comes back up as the adapter's own. The
 * controllers are held through QPointer, so once one is gone, or if none was given, getters answer
 * empty or false and setters do nothing.
 */
#include "lists/list_app_bar_links.h"

#include "lists/filtered_list_controller.h"
#include "lists/multiple_selection_controller.h"

namespace lists {

FilteredListControllerLink::FilteredListControllerLink(FilteredListController *controller, QObject *parent)
    : widgets::FilteredListControllerBase(parent), m_controller(controller)
{
    // Connecting signal to signal passes each change on without a slot. Qt drops the connection
    // when either object is destroyed.
    if (controller)
        connect(controller, &FilteredListController::changed, this, &FilteredListControllerBase::changed);
}

QString FilteredListControllerLink::filterToken() const
{
    return m_controller ? m_controller->filterToken() : QString();
}

void FilteredListControllerLink::setFilterToken(const QString &token)
{
    if (m_controller)
        m_controller->setFilterToken(token);
}

void FilteredListControllerLink::clearCachedMatches()
{
    // The controller forgets its matches whenever the text changes; nothing else is cached.
}

bool FilteredListControllerLink::hasModel() const
{
    // A controller without a model counts as having none, just like a missing controller.
    return m_controller && m_controller->model();
}

MultipleSelectionLink::MultipleSelectionLink(MultipleSelectionController *selection, QObject *parent)
    : widgets::MultipleSelectionBase(parent), m_selection(selection)
{
    if (selection)
        connect(selection, &MultipleSelectionController::changed, this, &MultipleSelectionBase::changed);
}

bool MultipleSelectionLink::openInNewTab() const
{
    return m_selection && m_selection->openInNewMode();
}

void MultipleSelectionLink::toggleOpenInNewMode()
{
    // No signal is emitted here; the app bar learns of the new mode only through the controller's
    // own changed signal.
    if (m_selection)
        m_selection->toggleOpenInNewMode();
}

} // namespace lists

#include "moc_list_app_bar_links.cpp"
