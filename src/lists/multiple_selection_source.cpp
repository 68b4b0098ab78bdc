#include "lists/multiple_selection_source.h"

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

} // namespace lists

#include "moc_multiple_selection_source.cpp"
