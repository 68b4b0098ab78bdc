#pragma once

#include "lists/expandable_object_list_item.h"
#include "lists/object_list_pager.h"
#include "lists/record_data_source.h"
#include "query/context_query.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QStackedLayout;

namespace lists {

class FilteredListController;
class MultipleSelectionController;
class ObjectListFilterPicker;
class ObjectListFilterProxy;
class ObjectListMapButton;
class ObjectListNarrowLayout;
class ObjectListRowModel;

struct ObjectListOptions {
    query::ContextQuery query{};
    bool buildSimpleListView = false;
    bool canOpenRecordObject = true;
    bool isObjectListSelector = false;
    bool showMapButton = true;
    SelectionController<miravolt_api::ObjectKey> *selectionController = nullptr;
    SelectionController<miravolt_api::ObjectKey> *expansionController = nullptr;
};

// The rows of a loaded list that pass the text filter: the wide layout in workstation mode
// outside a selector (ObjectListWideLayout unless the list dependencies give another), else the narrow list of cards (which loads later pages near its end),
// or "no records" on a narrow device when no row is shown. Over it, at the bottom right,
// the filter picker (sort button and count badge) and the map button.
class ObjectList : public QWidget {
    Q_OBJECT

public:
    ObjectList(std::shared_ptr<RecordDataSource> source, FilteredListController *filter,
               MultipleSelectionController *selection, ObjectListPager::PageFetcher fetchPage,
               ObjectListOptions options = {}, QWidget *parent = nullptr);

    ObjectListRowModel *rows() const { return m_rows; }
    ObjectListFilterProxy *shownRows() const { return m_shown; }
    // The list of cards; made when first shown or asked for (the wide layout alone needs
    // none).
    ObjectListNarrowLayout *narrowLayout() const;
    // The wide layout while workstation mode shows it; null otherwise.
    QWidget *wideLayout() const { return m_wide; }
    ObjectListPager *pager() const { return m_pager; }
    ObjectListFilterPicker *filterPicker() const;
    ObjectListMapButton *mapButton() const;
    bool showsNoRecords() const;

    // Places the heads-up controls again (after a change of where the list stands).
    void updateHud();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateContent();
    void placeHud();
    bool mapButtonWanted() const;

    ObjectListOptions m_options;
    QPointer<FilteredListController> m_filter;
    QPointer<MultipleSelectionController> m_selection;
    ObjectListPager::PageFetcher m_fetchPage;
    ObjectListRowModel *m_rows;
    ObjectListFilterProxy *m_shown;
    ObjectListPager *m_pager;
    mutable ObjectListNarrowLayout *m_narrow = nullptr;
    QPointer<QWidget> m_wide;
    QLabel *m_noRecords;
    QStackedLayout *m_stack;
    QPointer<ObjectListFilterPicker> m_picker;
    QPointer<ObjectListMapButton> m_mapButton;
    int m_pickerCount = -1;
};

} // namespace lists
