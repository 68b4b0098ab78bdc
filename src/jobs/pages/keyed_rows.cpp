/*
 * Wraps a model's protected row announcements as callbacks for updateKeyedRows, and sets up list
 * views that show cards.
 */
#include "jobs/pages/keyed_rows.h"

#include <QListView>
#include <QScroller>

namespace jobs_pages {

KeyedRowSteps KeyedListModel::keyedRowSteps()
{
    // The callbacks capture this, so they must not outlive the model. updateKeyedRows moves rows
    // upwards only, so `to` is also the final row: a move from 4 to 1 ends at 1.
    return {
        .beginRemove = [this](int row) { beginRemoveRows({}, row, row); },
        .beginInsert = [this](int row) { beginInsertRows({}, row, row); },
        .beginMove = [this](int from, int to) { beginMoveRows({}, from, from, {}, to); },
        .endRemove = [this] { endRemoveRows(); },
        .endInsert = [this] { endInsertRows(); },
        .endMove = [this] { endMoveRows(); },
        .changed = [this](int row) { Q_EMIT dataChanged(index(row), index(row)); },
    };
}

void setUpCardList(QListView &view)
{
    view.setSelectionMode(QAbstractItemView::NoSelection);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view.setResizeMode(QListView::Adjust);
    view.setUniformItemSizes(false);
    view.setMouseTracking(true);
    QScroller::grabGesture(view.viewport(), QScroller::TouchGesture);
}

} // namespace jobs_pages
