#pragma once

#include "lists/expandable_object_list_item.h"

#include <QListView>
#include <QPointer>

#include <functional>

class QLabel;

namespace lists {

class MultipleSelectionController;
class ObjectListRowModel;

// The narrow list of cards: a list view over the shown rows, which asks for the next page
// when scrolled within 100 pixels of its end, with a centred 30 × 40 spinner below while a
// page loads. Each row is an expandable card.
class ObjectListNarrowLayout : public QWidget {
    Q_OBJECT

public:
    static constexpr int endDistance = 100;

    // `rows` are the shown rows, `source` the rows of the data source behind them.
    ObjectListNarrowLayout(QAbstractItemModel *rows, ObjectListRowModel *source, MultipleSelectionController *selection,
                           ExpandableObjectListItemOptions cards, std::function<void()> nearEnd,
                           QWidget *parent = nullptr);

    QListView *listView() const { return m_list; }
    QWidget *pagingIndicator() const { return m_spinner; }
    ExpandableObjectListItem *cards() const { return m_cards; }

private:
    void checkEnd();

    QListView *m_list;
    ExpandableObjectListItem *m_cards;
    QWidget *m_spinner;
    QPointer<MultipleSelectionController> m_selection;
    std::function<void()> m_nearEnd;
    bool m_settling = false;
};

} // namespace lists
