/*
 * Answers the record library's questions about a list's selection by passing each one to a
 * MultipleSelectionController, held through a guarded pointer. The controller may be destroyed
 * first, so every call tests the pointer and falls back to a fixed answer: Asset as the initial
 * type, None as the page's type, "[]" for the ids, otherwise empty, null or page 1. The
 * controller's change signal is passed on as selectionChanged.
 */
#include "lists/multiple_selection_source.h"

#include "lists/refreshable_object_list.h"

#include "shell/start_up.h"

namespace lists {

MultipleSelectionSource::MultipleSelectionSource(MultipleSelectionController *selection, QObject *parent)
    : record::SelectionSource(parent), m_selection(selection)
{
    if (selection)
        connect(selection, &MultipleSelectionController::changed, this, [this] { Q_EMIT selectionChanged(); });
}

miravolt_api::ObjectType MultipleSelectionSource::initializeObjectType() const
{
    return m_selection ? m_selection->initializeObjectType() : miravolt_api::ObjectType_Asset;
}

std::string MultipleSelectionSource::stringContainingSelectedObjectIDs() const
{
    return m_selection ? m_selection->stringContainingSelectedObjectIDs() : "[]";
}

miravolt_api::ObjectType MultipleSelectionSource::currentPageObjectType() const
{
    return m_selection ? m_selection->currentPageObjectType() : miravolt_api::ObjectType_None;
}

bool MultipleSelectionSource::hasSelectedKeys() const
{
    return m_selection && !m_selection->selectedObjectKeys().empty();
}

std::optional<miravolt_api::Filter> MultipleSelectionSource::currentFilter() const
{
    return m_selection ? m_selection->filter() : std::nullopt;
}

std::vector<miravolt_api::ObjectKey> MultipleSelectionSource::selectedObjectKeys() const
{
    return m_selection ? m_selection->selectedObjectKeys() : std::vector<miravolt_api::ObjectKey>{};
}

std::vector<miravolt_api::ObjectKey> MultipleSelectionSource::apiKeysForSelection() const
{
    return m_selection ? m_selection->getApiKeysForSelection() : std::vector<miravolt_api::ObjectKey>{};
}

void MultipleSelectionSource::clearSelection()
{
    if (m_selection)
        m_selection->clearListOnDispose();
}

void MultipleSelectionSource::refreshList()
{
    if (!m_selection)
        return;
    // The walk starts at the context itself and stops at the first refreshable list, so only the
    // innermost of nested lists is refreshed. With no context, or none found, nothing happens.
    for (QObject *at = m_selection->listContext(); at; at = at->parent()) {
        if (auto *list = qobject_cast<RefreshableObjectList *>(at)) {
            shell::runDetached(list->refresh());
            return;
        }
    }
}

std::shared_ptr<const miravolt_api::RecordSet> MultipleSelectionSource::recordSet() const
{
    return m_selection ? m_selection->recordSet() : nullptr;
}

std::shared_ptr<const miravolt_api::FindQuery> MultipleSelectionSource::currentFindQuery() const
{
    if (!m_selection || !m_selection->currentPageFindQuery())
        return nullptr;
    // A copy, so the caller's query stays as it is when the controller later takes another.
    return std::make_shared<const miravolt_api::FindQuery>(*m_selection->currentPageFindQuery());
}

int MultipleSelectionSource::restartPaging()
{
    if (!m_selection)
        return 1;
    // The old records are dropped before the page number goes back to 1, the same number given
    // without a controller.
    m_selection->setRecordSet(nullptr);
    m_selection->updatePageNumber(true);
    return m_selection->currentPage();
}

} // namespace lists

#include "moc_multiple_selection_source.cpp"
