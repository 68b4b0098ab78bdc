#include "lists/object_list.h"

#include "api/session/session_dependencies.h"
#include "lists/object_list_filter_proxy.h"
#include "lists/object_list_narrow_layout.h"
#include "lists/object_list_row_model.h"

#include <QLabel>
#include <QStackedLayout>

namespace lists {

ObjectList::ObjectList(std::shared_ptr<RecordDataSource> source, FilteredListController *filter,
                       MultipleSelectionController *selection, ObjectListPager::PageFetcher fetchPage,
                       QWidget *parent)
    : QWidget(parent), m_rows(new ObjectListRowModel(this)), m_shown(new ObjectListFilterProxy(filter, this)),
      m_noRecords(new QLabel(QStringLiteral("no records"), this)), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("ObjectList"));
    m_rows->setDataSource(std::move(source));
    m_shown->setSourceModel(m_rows);
    m_pager = new ObjectListPager(m_rows, selection, filter, std::move(fetchPage),
                                  [] { return api::SessionDependencies::current().offlineModeActive(); }, this);
    m_narrow = new ObjectListNarrowLayout(m_shown, selection, [this] { m_pager->handlePagination(); }, this);
    m_noRecords->setObjectName(QStringLiteral("noRecords"));
    m_noRecords->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_narrow);
    m_stack->addWidget(m_noRecords);
    connect(m_shown, &QAbstractItemModel::rowsInserted, this, [this] { updateContent(); });
    connect(m_shown, &QAbstractItemModel::rowsRemoved, this, [this] { updateContent(); });
    connect(m_shown, &QAbstractItemModel::modelReset, this, [this] { updateContent(); });
    connect(m_shown, &QAbstractItemModel::layoutChanged, this, [this] { updateContent(); });
    updateContent();
}

bool ObjectList::showsNoRecords() const
{
    return m_stack->currentWidget() == m_noRecords;
}

void ObjectList::updateContent()
{
    m_stack->setCurrentWidget(m_shown->rowCount() == 0 ? static_cast<QWidget *>(m_noRecords) : m_narrow);
}

} // namespace lists
