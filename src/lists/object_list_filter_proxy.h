#pragma once

#include <QPointer>
#include <QSortFilterProxyModel>

namespace lists {

class FilteredListController;

// The rows of a list that pass its text filter: all rows while the controller has no model,
// else those in its `filtered` set. Each change of the controller filters again, removing and
// inserting rows in runs.
class ObjectListFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit ObjectListFilterProxy(FilteredListController *controller, QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QPointer<FilteredListController> m_controller;
};

} // namespace lists
