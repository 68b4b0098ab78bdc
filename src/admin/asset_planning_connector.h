#pragma once

// The asset-planning (ZIRE+) connector without a display: the thirteen ZIRE+ columns, the six
// mapping rows and their candidates, the loading of a saved asset view's data, and the
// one-sheet workbook the export writes from it.

#include "commands/workbook_writer.h"

#include "meta/future/future_value.h"
#include "meta/results/result.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace meta {
class Value;
}

namespace admin::asset_planning {

// "ID", "Sub Category", …, "Criticality(1-5)": the workbook's columns in order.
const QStringList &zirePlusHeaders();
// "Param1" … "Param8": the code lists of the priority parameters.
const QStringList &priorityParameterNames();

// One mapping row: a ZIRE+ column, the columns the user may pick from (shared by the rows of
// one kind, so refilling the list changes every row's candidates) and the pick.
struct FieldsMapper {
    QString name;
    std::shared_ptr<std::vector<miravolt_api::RecordColumn>> candidates;
    std::optional<miravolt_api::RecordColumn> chosen;
};

// A data column may be offered to the view mappings: its caption holds no "__" and is neither
// a ZIRE+ header nor a priority parameter's name.
bool isValidColumn(const miravolt_api::RecordColumn &column);

// The first candidate captioned `caption` (two of one caption resolve to the first); none.
std::optional<miravolt_api::RecordColumn> candidateOf(const FieldsMapper &mapping, const QString &caption);

// The cell of one typed value: integers their number (empty without one), decimals their
// number, texts themselves, keys their id, date-times the local time of their whole seconds
// (an empty date cell without one), anything else its formatted text as a number when it
// reads as one.
commands::WorkbookCell parseTheDisplayValue(const meta::Value &value);

// The column of `recordSet` a header's cells come from: the mapping's pick by its alias, else
// the header's own caption; null when there is none.
const miravolt_api::RecordColumn *sourceColumn(const QString &header, const std::vector<FieldsMapper> &mappings,
                                               const miravolt_api::RecordSet &recordSet);

// The caption row ("Asset ID" for "ID") and the cells of every row, converted on the UI thread.
struct ZirePlusSheet {
    std::vector<std::string> captions;
    std::vector<std::vector<commands::WorkbookCell>> rows;
};
ZirePlusSheet zirePlusSheet(const miravolt_api::RecordSet &recordSet, const std::vector<FieldsMapper> &mappings);
// The workbook of the sheet: A1:I1 on "#333F4F" in white, J1:M1 on "#69b7b5", the captions bold.
// The rows are moved into the writer as it goes.
meta::Result<QByteArray> writeZirePlusWorkbook(ZirePlusSheet sheet);
// Writes the bytes to `path` through a file beside it renamed over it, so that a failed write
// leaves an older file whole.
meta::Result<> saveWorkbookFile(const QByteArray &bytes, const QString &path);

// The saved asset views the selector "Select View" offers: ViewService/ListFilters with the
// context "Assets", kept in memory for an hour under "AssetViews(Assets)".
meta::FutureValue<std::vector<miravolt_api::Filter>> assetViewsValue();
// "No views for Assets": the context in upper camel case.
QString noViewsText(const QString &context);

// The server calls of the page; tests give fakes.
struct ConnectorService {
    std::function<QCoro::Task<meta::Result<miravolt_api::GetCodeListsResult>>(miravolt_api::GetCodeListsQuery)>
        getCodeLists;
    // The record set gathered from the stream of the view's data.
    std::function<QCoro::Task<meta::Result<miravolt_api::RecordSet>>(int filterId)> getDataForZirePlus;
    static ConnectorService live();
};

// What the export does on the screen; tests record them.
struct ExportHooks {
    // The save dialog: the path, none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> choosePath;
    // Opens the written file with its default application.
    std::function<QCoro::Task<void>(QString path)> open;
};

class ConnectorState final : public QObject {
    Q_OBJECT
public:
    explicit ConnectorState(ConnectorService service = ConnectorService::live(), QObject *parent = nullptr);

    // Loads the priority parameters' code lists and makes the mapping rows.
    QCoro::Task<void> start();
    // A view chosen in the selector: its name and id, then its data.
    QCoro::Task<void> chooseView(QString name, int viewId);
    // The chosen view's data ("Refresh" too).
    QCoro::Task<void> getSelectedViewData();
    // A pick in the cell of mapping `row`.
    void pick(std::size_t row, const QString &caption);

    const QString &viewName() const { return m_viewName; }
    int selectedViewId() const { return m_selectedViewId; }
    bool loading() const { return m_loading; }
    const std::optional<miravolt_api::RecordSet> &recordSet() const { return m_recordSet; }
    const std::vector<FieldsMapper> &mappings() const { return m_mappings; }
    const std::vector<miravolt_api::RecordColumn> &viewColumns() const { return *m_viewColumns; }
    // The grid (or the spinner) shows once a view id above 0 is chosen.
    bool showsGrid() const { return m_selectedViewId > 0; }
    // "Export to ZIRE+" and "Refresh".
    bool showsButtons() const { return !m_viewColumns->empty() && !m_loading; }
    // Counts the times the mapping rows were made anew or their picks cleared: the grid is
    // rebuilt when it changes, so it never shows a pick the export does not use.
    int gridGeneration() const { return m_gridGeneration; }

    // "Export to ZIRE+": no rows posts "No data available for export"; else the save dialog,
    // the ".xlsx" name, the workbook written off the UI thread, the file saved and opened.
    // Answers the path written, none when nothing was.
    QCoro::Task<std::optional<QString>> exportToZirePlus(ExportHooks hooks);

Q_SIGNALS:
    void changed();

private:
    ConnectorService m_service;
    QString m_viewName;
    int m_selectedViewId = -1;
    bool m_loading = false;
    std::optional<miravolt_api::RecordSet> m_recordSet;
    std::shared_ptr<std::vector<miravolt_api::RecordColumn>> m_viewColumns;
    std::vector<FieldsMapper> m_mappings;
    int m_gridGeneration = 0;
};

} // namespace admin::asset_planning
