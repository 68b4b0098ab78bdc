/*
 * Forwards the page's selection interface to one MultipleSelectionController that the object owns,
 * so the page and the lists below it share one state. The controller's single changed signal
 * leaves here as two: selectionChanged for each change, preceded by currentPageObjectTypeChanged
 * when the object type differs from the last one reported.
 */
#include "lists/list_page_selection.h"

#include "meta/runtime/provider.h"

namespace lists {

ListPageSelection::ListPageSelection(QObject *parent)
    : form::PageSelection(parent), m_controller(std::make_unique<MultipleSelectionController>())
{
    // Read before connecting, so the first change is compared with the controller's starting type
    // and not with ObjectType_None.
    m_reportedType = m_controller->currentPageObjectType();
    connect(m_controller.get(), &MultipleSelectionController::changed, this, [this] {
        const miravolt_api::ObjectType type = m_controller->currentPageObjectType();
        if (type != m_reportedType) {
            // Stored before the emit, so a slot that changes the controller again is compared with
            // the type being announced.
            m_reportedType = type;
            Q_EMIT currentPageObjectTypeChanged();
        }
        Q_EMIT selectionChanged();
    });
}

ListPageSelection::~ListPageSelection() = default;

miravolt_api::ObjectType ListPageSelection::initializeObjectType() const { return m_controller->initializeObjectType(); }

std::string ListPageSelection::stringContainingSelectedObjectIDs() const
{
    return m_controller->stringContainingSelectedObjectIDs();
}

miravolt_api::ObjectType ListPageSelection::currentPageObjectType() const
{
    return m_controller->currentPageObjectType();
}

bool ListPageSelection::hasSelectedKeys() const { return !m_controller->selectedObjectKeys().empty(); }

std::optional<miravolt_api::Filter> ListPageSelection::currentFilter() const { return m_controller->filter(); }

void ListPageSelection::setCurrentPageObjectType(miravolt_api::ObjectType type)
{
    m_controller->setCurrentPageObjectType(type);
}

// The page gets a plain pointer; ownership stays here, so lookups are valid only while this
// selection lives.
void ListPageSelection::provideTo(QObject *page) { meta::provide<MultipleSelectionController>(page, m_controller.get()); }

void installListPageSelection()
{
    form::setPageSelectionFactory([] { return std::make_unique<ListPageSelection>(); });
}

} // namespace lists

#include "moc_list_page_selection.cpp"
