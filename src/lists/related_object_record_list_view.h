#pragma once

// Picking several objects of one list to relate them to something: the list of a context
// query with multiple selection and, below it, "Clear" and "Relate". "Relate" hands the caller
// one key that carries the ids of every selected object.

#include "query/context_query.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace widgets {
class TextButton;
}

namespace lists {

class FilteredListController;
class MultipleSelectionController;
class ObjectListView;

using RelateAction = std::function<void(const miravolt_api::ObjectKey &key, const std::string &keyText)>;

class RelatedObjectRecordListView final : public QWidget {
    Q_OBJECT

public:
    // The multiple selection is the one provided above `parent` (or `selection` when given).
    RelatedObjectRecordListView(query::ContextQuery query, RelateAction onSelected = {},
                                MultipleSelectionController *selection = nullptr, QWidget *parent = nullptr);
    ~RelatedObjectRecordListView() override;

    ObjectListView *listView() const { return m_list; }
    widgets::TextButton *clearButton() const { return m_clear; }
    widgets::TextButton *relateButton() const { return m_relate; }
    void clear();
    void relate();

private:
    void rebuildButtons();

    RelateAction m_onSelected;
    QPointer<MultipleSelectionController> m_selection;
    std::unique_ptr<FilteredListController> m_filter;
    ObjectListView *m_list;
    QWidget *m_bar;
    widgets::TextButton *m_clear = nullptr;
    widgets::TextButton *m_relate = nullptr;
};

} // namespace lists
