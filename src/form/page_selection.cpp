/*
 * Makes a page's selection through the one installed factory, or a plain selection when that
 * factory is empty.
 */
#include "form/page_selection.h"

namespace form {

namespace {

PageSelectionFactory &factorySlot()
{
    static PageSelectionFactory factory;
    return factory;
}

} // namespace

void PlainPageSelection::setCurrentPageObjectType(miravolt_api::ObjectType type)
{
    // Stored before the signals go out, so a slot that reads currentPageObjectType() gets the new
    // type. Setting the same type again signals too.
    m_type = type;
    Q_EMIT currentPageObjectTypeChanged();
    Q_EMIT selectionChanged();
}

PageSelectionFactory setPageSelectionFactory(PageSelectionFactory factory)
{
    return std::exchange(factorySlot(), std::move(factory));
}

std::unique_ptr<PageSelection> makePageSelection()
{
    if (const auto &factory = factorySlot())
        return factory();
    return std::make_unique<PlainPageSelection>();
}

} // namespace form

#include "moc_page_selection.cpp"
