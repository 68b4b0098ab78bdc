#pragma once

// The records-management (TRIM) connection page and document search without a display: the
// server calls, the connection page's state, the search page's state, the results table's
// cells and sorting, and the selection handed back to the file selector.

#include "documents/document_sources.h"

#include "meta/results/failure.h"
#include "meta/results/result.h"

#include "miravolt_software/api_v4/trim_service.pb.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace documents::trim {

// The calls of TrimService; tests give fakes.
struct TrimService {
    std::function<QCoro::Task<meta::Result<miravolt_api::TrimStatusResponse>>()> checkTrimStatus;
    std::function<QCoro::Task<meta::Result<>>(miravolt_api::SendTrimCredentialsQuery)> sendTrimCredentials;
    std::function<QCoro::Task<meta::Result<miravolt_api::RecordTypesResponse>>()> getRecordTypes;
    std::function<QCoro::Task<meta::Result<miravolt_api::TrimDocumentsResponse>>(miravolt_api::SearchTrimDocumentsQuery)>
        searchTrimDocuments;
    // The record types are offered from API 4.2.9.
    std::function<bool()> offersRecordTypes;
    // Posts an UnknownErrorNotification of the error.
    std::function<void(meta::FailurePtr)> postError;
    static TrimService live();
};

// "User: " + CurrentUser + ", Database: " + DatabaseName + "(" + DatabaseId + ")".
QString trimStatusText(const miravolt_api::TrimStatusResponse &status);

// The connection page's state. It never holds the typed values: Connect receives them.
class TrimConnectionState final : public QObject {
    Q_OBJECT
public:
    explicit TrimConnectionState(TrimService service = TrimService::live(), QObject *parent = nullptr);

    QCoro::Task<void> checkTrimStatus();
    // Sends the two values exactly as typed; a success checks the status again, a failure
    // posts its message, or "Failed to set credentials".
    QCoro::Task<void> connectWith(QString userName, QString password);
    void toggleGroup();

    bool groupCollapsed() const { return m_groupCollapsed; }
    bool statusLoading() const { return m_statusLoading; }
    bool submitting() const { return m_submitting; }
    bool statusFailed() const { return m_statusFailed; }
    const QString &statusText() const { return m_statusText; }
    // The text is muted while empty, while checking and after a failed check.
    bool statusMuted() const { return m_statusText.isEmpty() || m_statusLoading || m_statusFailed; }

Q_SIGNALS:
    void changed();

private:
    TrimService m_service;
    bool m_groupCollapsed = false;
    bool m_statusLoading = false;
    bool m_submitting = false;
    bool m_statusFailed = false;
    QString m_statusText;
};

// The "Type" cell: RecordType, " - " only when both are set, DocType.
QString trimTypeText(const miravolt_api::TrimDocument &document);
// The "Date Created" cell: the UTC date "dd/MM/yyyy", empty without a date.
QString trimDateCreatedCell(const miravolt_api::TrimDocument &document);
// "Created": "2024-03-05 04:07:09.123Z", six digits with non-zero microseconds, "" without.
QString trimCreatedText(const miravolt_api::TrimDocument &document);
// What "Select" hands back: the link "trim://trim/" + RecordNumber with its description and
// creation time.
SelectedFile trimSelection(const miravolt_api::TrimDocument &document);
// "Type", "Uri", "Record Number", "Title", "Date Created".
const QStringList &trimColumnCaptions();
QString trimCell(const miravolt_api::TrimDocument &document, int column);
// Sorts in place by the column's own field (Type by its shown text); `largestFirst` puts the
// largest value first.
void sortTrimDocuments(std::vector<miravolt_api::TrimDocument> &documents, int column, bool largestFirst);

// The search page's state.
class TrimSearchState final : public QObject {
    Q_OBJECT
public:
    explicit TrimSearchState(TrimService service = TrimService::live(), QObject *parent = nullptr);

    // On servers from 4.2.9 the record types; silent on failure.
    QCoro::Task<void> loadRecordTypes();
    QCoro::Task<void> search();

    QString recordNumber, titleWord, recordType;
    void setDateFrom(std::optional<QDate> date);
    void setDateTo(std::optional<QDate> date);
    const std::optional<QDate> &dateFrom() const { return m_dateFrom; }
    const std::optional<QDate> &dateTo() const { return m_dateTo; }
    miravolt_api::SearchTrimDocumentsQuery query() const;

    // A drop-down of the loaded types, else a text input.
    bool recordTypeIsDropDown() const { return !m_recordTypes.empty(); }
    bool loadingRecordTypes() const { return m_loadingRecordTypes; }
    const QStringList &recordTypes() const { return m_recordTypes; }

    bool searching() const { return m_searching; }
    bool searchFieldsCollapsed() const { return m_searchFieldsCollapsed; }
    bool documentsCollapsed() const { return m_documentsCollapsed; }
    void toggleSearchFieldsGroup();
    void toggleTrimDocsGroup();
    // Both folded: both open; else both fold.
    void collapseGroups();

    // None before the first search.
    const std::optional<std::vector<miravolt_api::TrimDocument>> &results() const { return m_results; }
    bool showsNoRecords() const { return !m_searching && (!m_results || m_results->empty()); }

    // A negative row clears the selection; another row selects its document.
    void selectRow(int row);
    bool isRowSelected(int row) const;
    const std::optional<miravolt_api::TrimDocument> &selected() const { return m_selected; }
    bool canSelect() const { return m_selected.has_value(); }
    std::optional<SelectedFile> selection() const;

    int sortColumn() const { return m_sortColumn; }
    bool sortLargestFirst() const { return m_sortFlag; }
    // A tap on a heading: the same column flips the flag, another starts with it true.
    void sortBy(int column);
    // Sorts by `column` with the table's flag (true: the largest first) and keeps both.
    void sort(int column, bool largestFirst);

Q_SIGNALS:
    void changed();

private:
    TrimService m_service;
    std::optional<QDate> m_dateFrom, m_dateTo;
    QStringList m_recordTypes;
    bool m_loadingRecordTypes = false;
    bool m_searching = false;
    bool m_searchFieldsCollapsed = false;
    bool m_documentsCollapsed = false;
    std::optional<std::vector<miravolt_api::TrimDocument>> m_results;
    std::optional<miravolt_api::TrimDocument> m_selected;
    int m_sortColumn = 0;
    bool m_sortFlag = true;
};

} // namespace documents::trim
