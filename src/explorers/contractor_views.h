#pragma once

// The contractor pieces: the "Search Contractor" filter field, the check-box list of a
// contractor's candidate sub-contractors (`ContractorList`, inside `ContractorPage`, the view
// "Sub Contractors" of a contractor's page), the action-category tree with a check box on every
// node (`ActionCategoriesForContractor`, the view "Action Categories") and the contractors
// editor's left pane (`ContractorListPicker`). The rules are in contractor_rules.h.

#include "explorers/contractor_rules.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;

namespace lists {
class ContextQueryView;
}
namespace meta {
class RecordController;
}

namespace explorers {

class HierarchyBrowser;
class ObjectListEditorViewProvider;
class RefreshCounter;

// A search icon, the text field (hint "Search Contractor") and a close icon that empties it.
class ContractorFilterField final : public QWidget {
    Q_OBJECT
public:
    explicit ContractorFilterField(const QString &initial, QWidget *parent = nullptr);
    QLineEdit *input() const { return m_input; }
    QWidget *closeIcon() const { return m_close; }

Q_SIGNALS:
    void filterChanged(const QString &text);

private:
    QLineEdit *m_input;
    QWidget *m_close;
};

// The loaded contractors (id and name) that match the filter text; rows come and go by
// inserts and removes, never a reset. With a chooser each row is checkable.
class ContractorRowModel final : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        std::int32_t id = 0;
        QString name;
    };
    explicit ContractorRowModel(KeyListChooser *chooser, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setRows(std::vector<Row> rows);
    void setFilter(const QString &text);
    const std::vector<Row> &shown() const { return m_shown; }
    // Every row drawn again (a tick changed).
    void touchAll();

private:
    void apply();

    QPointer<KeyListChooser> m_chooser;
    std::vector<Row> m_all;
    std::vector<Row> m_shown;
    QString m_filter;
};

// A list of the contractors of one query under the filter field, loaded through a context
// query view and again on each change of the refresh counter; a failed load shows its error.
class ContractorListBase : public QWidget {
    Q_OBJECT
public:
    ContractorListBase(query::ContextQuery query, KeyListChooser *chooser, RefreshCounter *refresh, QWidget *parent);
    ~ContractorListBase() override;

    ContractorFilterField *filterField() const { return m_filter; }
    QListView *view() const { return m_view; }
    ContractorRowModel *model() const { return m_model; }
    QLabel *errorLabel() const { return m_error; }
    const query::ContextQuery &query() const { return m_query; }

Q_SIGNALS:
    // The rows of a load are shown.
    void rowsShown();

private:
    void showLoaded();

    query::ContextQuery m_query;
    lists::ContextQueryView *m_source;
    ContractorFilterField *m_filter;
    ContractorRowModel *m_model;
    QListView *m_view;
    QLabel *m_error;
};

// The candidate sub-contractors of the controller's contractor, ticked when they are in its
// "SubContractors".
class ContractorList final : public QWidget {
    Q_OBJECT
public:
    // `binding` reads and writes the record's sub-contractor ids.
    ContractorList(std::int32_t contractorId, KeyListChooser::Binding binding, QWidget *parent = nullptr);
    std::int32_t contractorID() const { return m_contractorId; }
    KeyListChooser *chooser() const { return m_chooser; }
    ContractorListBase *list() const { return m_list; }
    RefreshCounter *refreshCounter() const { return m_refresh; }

private:
    std::int32_t m_contractorId;
    KeyListChooser *m_chooser;
    RefreshCounter *m_refresh;
    ContractorListBase *m_list;
};

// The contractors editor's left pane: every contractor; a tap shows it in the editor's right
// pane; with nothing shown yet the first contractor is shown once the rows are there.
class ContractorListPicker final : public QWidget {
    Q_OBJECT
public:
    explicit ContractorListPicker(QWidget *parent);
    ContractorListBase *list() const { return m_list; }
    // What a tap on row `row` does.
    void tapRow(int row);

private:
    void showFirstWhenNothingShown();

    QPointer<ObjectListEditorViewProvider> m_provider;
    ContractorListBase *m_list;
};

// The action categories with a check box on every node, ticked when in the record's
// "ActionCategories".
class ActionCategoriesForContractor final : public QWidget {
    Q_OBJECT
public:
    ActionCategoriesForContractor(KeyListChooser::Binding binding, QWidget *parent = nullptr);
    KeyListChooser *chooser() const { return m_chooser; }
    HierarchyBrowser *browser() const { return m_browser; }

private:
    KeyListChooser *m_chooser;
    HierarchyBrowser *m_browser;
};

// The record field `fieldName` (a message with a repeated Items of ids) of `controller`, read and
// written through the form's field state; an error text goes to `failed` when the form has no
// such field.
KeyListChooser::Binding subContractorBinding(std::shared_ptr<meta::RecordController> controller);
KeyListChooser::Binding actionCategoryBinding(std::shared_ptr<meta::RecordController> controller);

// Registers the views "ContractorPage" and "ActionCategoriesForContractor" of a contractor's
// object page.
void installContractorViews();

} // namespace explorers
