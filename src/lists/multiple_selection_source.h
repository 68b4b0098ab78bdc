#pragma once

// A list page's selection as the record library sees it: the task panel of the selection and
// its record controller (which may not use this library) read the selection through
// record::SelectionSource. A page provides one over its MultipleSelectionController.

#include "lists/multiple_selection_controller.h"

#include "record/controller_seams.h"

#include <QPointer>

namespace lists {

class MultipleSelectionSource final : public record::SelectionSource {
    Q_OBJECT

public:
    // Follows `selection` (not owned) while it lives; every change of it is a change here.
    explicit MultipleSelectionSource(MultipleSelectionController *selection, QObject *parent = nullptr);

    miravolt_api::ObjectType initializeObjectType() const override;
    std::string stringContainingSelectedObjectIDs() const override;
    miravolt_api::ObjectType currentPageObjectType() const override;
    bool hasSelectedKeys() const override;
    std::optional<miravolt_api::Filter> currentFilter() const override;
    std::vector<miravolt_api::ObjectKey> selectedObjectKeys() const override;
    std::vector<miravolt_api::ObjectKey> apiKeysForSelection() const override;
    void clearSelection() override;
    // Refreshes the refreshable list around the selection's list view.
    void refreshList() override;
    std::shared_ptr<const miravolt_api::RecordSet> recordSet() const override;
    std::shared_ptr<const miravolt_api::FindQuery> currentFindQuery() const override;
    int restartPaging() override;

private:
    QPointer<MultipleSelectionController> m_selection;
};

} // namespace lists
