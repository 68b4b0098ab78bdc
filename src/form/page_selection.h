#pragma once

// The selection of a page as the record views use it: the selected keys (the task panel of a
// multiple selection reads them) and the object type the page's visible sub-tab lists (the
// task drawer offers that list's commands). A page provides its selection (meta::provide)
// to the views below it. The lists library installs a factory for its selection controller;
// by default a page makes a plain selection that selects nothing.

#include "record/controller_seams.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <functional>
#include <memory>

namespace form {

class PageSelection : public record::SelectionSource {
    Q_OBJECT
public:
    using record::SelectionSource::SelectionSource;

    miravolt_api::ObjectType currentPageObjectType() const override = 0;
    // Sets the type and tells the listeners (selectionChanged too, which the task drawer
    // follows).
    virtual void setCurrentPageObjectType(miravolt_api::ObjectType type) = 0;
    // Provides what the views below the page find of the selection besides this one (a list's
    // selection controller); nothing by default.
    virtual void provideTo(QObject *page) { static_cast<void>(page); }

Q_SIGNALS:
    void currentPageObjectTypeChanged();
};

// A selection of nothing that keeps the page's object type.
class PlainPageSelection final : public PageSelection {
    Q_OBJECT
public:
    using PageSelection::PageSelection;

    miravolt_api::ObjectType initializeObjectType() const override { return m_type; }
    std::string stringContainingSelectedObjectIDs() const override { return "[]"; }
    miravolt_api::ObjectType currentPageObjectType() const override { return m_type; }
    void setCurrentPageObjectType(miravolt_api::ObjectType type) override;

private:
    miravolt_api::ObjectType m_type = miravolt_api::ObjectType_None;
};

using PageSelectionFactory = std::function<std::unique_ptr<PageSelection>()>;
// Returns the previous factory; an empty one restores the plain selection.
PageSelectionFactory setPageSelectionFactory(PageSelectionFactory factory);
std::unique_ptr<PageSelection> makePageSelection();

} // namespace form
