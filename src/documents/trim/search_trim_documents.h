#pragma once

// "Search TRIM documents": the search page (`SearchTrimDocuments`) with its results table
// (`TrimRecordsDataTable`) inside `AddTrimDocument`, shown in a dialog by `showTrimSearchDialog`,
// which hands back the chosen record as a link, or an empty selection.

#include "documents/document_sources.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace form {
class RecordGroup;
class TextEditingController;
} // namespace form

namespace lists::datatable {
class CustomDataTable;
struct CustomDataTableOptions;
}

namespace widgets {
class ButtonsBar;
}

namespace documents::trim {

class SelectDocumentFromTrimFolder;
class TrimSearchState;
struct TrimService;

// The results in a card: "Type", "Uri", "Record Number", "Title", "Date Created"; a tap on a
// row selects it, a tap on a heading sorts.
class TrimRecordsDataTable final : public QWidget {
    Q_OBJECT
public:
    TrimRecordsDataTable(TrimSearchState &state, QWidget *parent = nullptr);
    lists::datatable::CustomDataTable *table() const { return m_table; }
    void refresh();

private:
    lists::datatable::CustomDataTableOptions tableOptions();

    TrimSearchState &m_state;
    lists::datatable::CustomDataTable *m_table;
};

class SearchTrimDocuments final : public QWidget {
    Q_OBJECT
public:
    // `close` ends the dialog with the selection (empty for "Cancel").
    SearchTrimDocuments(TrimService service, std::function<void(SelectedFile)> close, QWidget *parent = nullptr);
    ~SearchTrimDocuments() override;

    TrimSearchState &state() const { return *m_state; }
    form::TextEditingController &recordNumber() const { return *m_recordNumber; }
    form::TextEditingController &titleWord() const { return *m_titleWord; }
    form::TextEditingController &recordType() const { return *m_recordType; }
    TrimRecordsDataTable *resultsTable() const { return m_results; }
    widgets::ButtonsBar *buttonsBar() const;
    QWidget *searchButton() const { return m_searchButton; }
    void search();
    void select();
    void cancel();

private:
    void rebuild();
    QWidget *searchFields(QWidget *parent);
    QWidget *recordTypeInput(QWidget *parent);
    QWidget *documents(QWidget *parent);
    void refreshBar();

    TrimSearchState *m_state;
    std::function<void(SelectedFile)> m_close;
    std::unique_ptr<form::TextEditingController> m_recordNumber, m_titleWord, m_recordType;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_content;
    QPointer<TrimRecordsDataTable> m_results;
    QPointer<QWidget> m_searchButton;
    QVBoxLayout *m_barSlot = nullptr;
    QPointer<widgets::ButtonsBar> m_bar;
};

// The dialog's page: the app bar "Search TRIM documents" with the close button over the
// search page (and, with features in development, the folder page beside it).
class AddTrimDocument final : public QWidget {
    Q_OBJECT
public:
    // `withFolderPage`: also the folder page; by default while the session has features in
    // development on.
    AddTrimDocument(TrimService service, std::function<void(SelectedFile)> close, QWidget *parent = nullptr,
                    std::optional<bool> withFolderPage = std::nullopt);
    SearchTrimDocuments *searchPage() const { return m_search; }
    // The folder page; none without features in development.
    SelectDocumentFromTrimFolder *folderPage() const { return m_folder; }
    // The pages, swiped sideways, the search first.
    QStackedWidget *pages() const { return m_pages; }

private:
    SearchTrimDocuments *m_search;
    SelectDocumentFromTrimFolder *m_folder = nullptr;
    QStackedWidget *m_pages = nullptr;
};

// Shows the dialog on the nearest navigator; the selection it closed with, else empty.
QCoro::Task<SelectedFile> showTrimSearchDialog(QWidget *context);
QCoro::Task<SelectedFile> showTrimSearchDialog(QWidget *context, TrimService service);

// Installs the dialog behind "Search TRIM document".
void installTrimSearch();

} // namespace documents::trim
