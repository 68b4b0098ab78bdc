#pragma once

// The titles of the rows an object list view shows, in order; none while it is loading.

#include "lists/object_list.h"
#include "lists/object_list_narrow_layout.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_view.h"

#include <QListView>
#include <QStringList>

namespace actions_testing {

inline QStringList titles(lists::ObjectListView *view)
{
    QStringList out;
    lists::ObjectList *list = view->objectList();
    if (!list)
        return out;
    QAbstractItemModel *rows = list->narrowLayout()->listView()->model();
    for (int row = 0; row < rows->rowCount(); ++row)
        out << rows->index(row, 0).data(lists::ObjectListRowModel::TitleRole).toString();
    return out;
}

} // namespace actions_testing
