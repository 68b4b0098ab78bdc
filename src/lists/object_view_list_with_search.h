#pragma once

// The large selector with three ways to find objects of one type: the type's saved views, the
// recent items and a search list. A pick in any of them ends it with the chosen key.

#include "lists/multiple_selection_controller.h"
#include "lists/related_object_record_list_view.h"
#include "lists/selection_result.h"
#include "query/context_query.h"

#include <QCoroTask>
#include <QWidget>

class QTabWidget;

namespace lists {

// The views of the tabs that higher libraries build (the view list, the recent items). Until
// the application installs them the tabs show a placeholder.
struct SelectorTabFactories {
    std::function<QWidget *(const query::ContextQuery &query, RelateAction onSelected, QWidget *parent)> viewList;
    std::function<QWidget *(miravolt_api::ObjectType type, RelateAction onSelected, QWidget *parent)> recentItems;
};
SelectorTabFactories installSelectorTabFactories(SelectorTabFactories factories);

class ObjectViewListWithSearch final : public QWidget {
    Q_OBJECT

public:
    ObjectViewListWithSearch(QString title, query::ContextQuery query, RelateAction onSelected,
                             std::function<void()> onClose, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    QWidget *titleBar() const { return m_titleBar; }
    MultipleSelectionController &selection() { return m_selection; }

private:
    MultipleSelectionController m_selection;
    QWidget *m_titleBar;
    QTabWidget *m_tabs;
};

// A dialog as large as the window allows that a tap outside does not close; the cross
// cancels, a pick in any tab ends with the key and "Select".
QCoro::Task<SelectionResult<miravolt_api::ObjectKey>> showObjectListSelectorWithSearch(QWidget *context,
                                                                                    query::ContextQuery query,
                                                                                    QString title);

} // namespace lists
