#pragma once

#include "lists/object_list_pager.h"
#include "lists/record_data_source.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QStackedLayout;

namespace lists {

class FilteredListController;
class MultipleSelectionController;
class ObjectListFilterProxy;
class ObjectListNarrowLayout;
class ObjectListRowModel;

// The rows of a loaded list that pass the text filter: the narrow list of cards (which loads
// later pages near its end), or "no records" when no row is shown. Until the wide layout is
// built, workstation mode shows the narrow list too.
class ObjectList : public QWidget {
    Q_OBJECT

public:
    ObjectList(std::shared_ptr<RecordDataSource> source, FilteredListController *filter,
               MultipleSelectionController *selection, ObjectListPager::PageFetcher fetchPage,
               QWidget *parent = nullptr);

    ObjectListRowModel *rows() const { return m_rows; }
    ObjectListFilterProxy *shownRows() const { return m_shown; }
    ObjectListNarrowLayout *narrowLayout() const { return m_narrow; }
    ObjectListPager *pager() const { return m_pager; }
    bool showsNoRecords() const;

private:
    void updateContent();

    ObjectListRowModel *m_rows;
    ObjectListFilterProxy *m_shown;
    ObjectListPager *m_pager;
    ObjectListNarrowLayout *m_narrow;
    QLabel *m_noRecords;
    QStackedLayout *m_stack;
};

} // namespace lists
