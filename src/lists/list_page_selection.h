#pragma once

// The selection a record page gives the views below it: a MultipleSelectionController of the
// page's own (the lists inside the page tick their rows and report their object type in it),
// which the record views and the task drawer read as the page's form::PageSelection.

#include "form/page_selection.h"
#include "lists/multiple_selection_controller.h"

#include <memory>

namespace lists {

class ListPageSelection final : public form::PageSelection {
    Q_OBJECT

public:
    explicit ListPageSelection(QObject *parent = nullptr);
    ~ListPageSelection() override;

    MultipleSelectionController &controller() const { return *m_controller; }

    miravolt_api::ObjectType initializeObjectType() const override;
    std::string stringContainingSelectedObjectIDs() const override;
    miravolt_api::ObjectType currentPageObjectType() const override;
    bool hasSelectedKeys() const override;
    std::optional<miravolt_api::Filter> currentFilter() const override;
    void setCurrentPageObjectType(miravolt_api::ObjectType type) override;
    // The lists below the page find the controller.
    void provideTo(QObject *page) override;

private:
    std::unique_ptr<MultipleSelectionController> m_controller;
    miravolt_api::ObjectType m_reportedType = miravolt_api::ObjectType_None;
};

// Makes the record pages' selections list page selections.
void installListPageSelection();

} // namespace lists
