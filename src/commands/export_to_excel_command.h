#pragma once

// "Export to Excel": the rows of a list (the server's export of its filter or selection, the
// query builder's SQL, or the rows the list has loaded) written to a workbook that the user
// saves where he chooses and that then opens with the system's default application.

#include "commands/record_command.h"
#include "commands/workbook_writer.h"

#include "meta/results/result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace miravolt_api {
class Filter;
class RecordSet;
}

namespace record {
class SelectionSource;
}



namespace commands {

RecordCommandPtr exportToExcelCommand();

// The system's save-file dialog: the path the user picked, none when he cancelled, or the
// dialog's failure.
struct SaveFileRequest {
    std::string title;
    // Without the dot ("xlsx").
    std::vector<std::string> extensions;
    std::string proposedName;
    QString startFolder;
};
using SaveFileDialog = std::function<QCoro::Task<meta::Result<std::optional<QString>>>(QObject *context, SaveFileRequest request)>;
// Installs the dialog (src/app: a QFileDialog) and answers the previous one; the default
// prints the request and answers as cancelled.
SaveFileDialog installSaveFileDialog(SaveFileDialog dialog);
// Asks the installed dialog where to save.
QCoro::Task<meta::Result<std::optional<QString>>> showSaveFileDialog(QObject *context, SaveFileRequest request);

namespace export_to_excel {

// Not inside a filter builder page on a user view; else available, except on a query filter
// whose list has not loaded its page yet.
bool isCommandAvailable(const CallerParameters &caller);
// The ids the export of a selection sends: the text values of the selected cyclic actions'
// keys; else the ids listed by the command key, else the selected keys' ids.
std::vector<std::string> selectedIds(bool cyclicActions, const record::SelectionSource *selection,
                                     const miravolt_api::ObjectKey &commandKey);
// The filter's name, else the list context of `type`, else "document", then ".xlsx", without
// the characters file names may not hold.
std::string proposedFileName(const miravolt_api::Filter *filter, miravolt_api::ObjectType type);
// Builds the workbook of `recordSet`, asks where to save it, writes and opens it.
QCoro::Task<void> performExportToExcel(QObject *context, const miravolt_api::RecordSet &recordSet,
                                       std::string proposedName, bool queryData);

// How an export other than the lists' own writes its workbook: the save dialog's extensions
// and the conversion of the values into cells (the lists' when empty).
struct WorkbookExportOptions {
    std::string proposedName;
    bool queryData = false;
    std::vector<std::string> extensions{"xlsx"};
    WorkbookCellConversion convert;
};
// performExportToExcel with those options; the picked path always gets the extension ".xlsx".
QCoro::Task<void> performWorkbookExport(QObject *context, const miravolt_api::RecordSet &recordSet,
                                        WorkbookExportOptions options);
// Writes `bytes` to `path`, flushed, and opens the file with its default application; a
// failure to write is posted as an error notification.
QCoro::Task<void> saveAndLaunchFile(QByteArray bytes, QString path);

} // namespace export_to_excel

} // namespace commands
