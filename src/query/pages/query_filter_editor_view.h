#pragma once

// The editor of a query filter: the tabs "View and Fields", "Criteria", "SQL" and, once the
// query has run, "Result". The SQL text and the controller's querySQL are kept the same by
// query::QuerySqlSync; the editor provides lists::QueryFilterEditor to the result list.

#include "lists/query_filter_editor.h"
#include "query/filter_builder_rules.h"
#include "query/view_editor_controller.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <memory>

class QStackedWidget;
class QTextDocument;
class QVBoxLayout;

namespace widgets {
class TabBar2;
class TabController;
} // namespace widgets

namespace lists {
class FilteredListController;
class RecordDataSource;
} // namespace lists

namespace query {

// The SQL text of a query filter, editable only while no output field is chosen; when made
// with output fields it asks for their SQL.
class SqlEditorView final : public QPlainTextEdit {
    Q_OBJECT

public:
    SqlEditorView(ViewEditorController *controller, QTextDocument *text, QWidget *parent = nullptr);
};

class QueryFilterEditorView final : public QWidget, public lists::QueryFilterEditor {
    Q_OBJECT

public:
    explicit QueryFilterEditorView(ViewEditorController *controller, QWidget *parent = nullptr);
    ~QueryFilterEditorView() override;

    // The ids of the tabs offered now.
    std::vector<QString> tabIds() const;
    int currentTab() const;
    void showTab(const QString &id);
    QTextDocument *sqlDocument() const { return m_text; }
    // The content of the current tab.
    QWidget *currentContent() const;

    // lists::QueryFilterEditor
    QString sqlText() const override;
    bool hasSelectedViewFields() const override;
    QCoro::Task<bool> getSqlForQuery(bool isFromRunSql) override;

private:
    void buildTabs();
    QWidget *buildContent(const QString &id, QWidget *parent);
    // The page of tab `id` built anew (`empty`: left empty).
    void replaceContent(const QString &id, bool empty = false);
    QString fieldListKey() const;

    QPointer<ViewEditorController> m_controller;
    QTextDocument *m_text;
    std::unique_ptr<QuerySqlSync> m_sync;
    std::shared_ptr<lists::RecordDataSource> m_result;
    QVBoxLayout *m_column;
    QPointer<widgets::TabBar2> m_bar;
    QPointer<widgets::TabController> m_tabController;
    QPointer<QStackedWidget> m_pages;
    std::vector<QString> m_tabIds;
    QPointer<SqlEditorView> m_sqlEditor;
    QString m_fieldListKey;
};

} // namespace query
