/*
 * Turns the records of an asset view into a workbook with a fixed set of captions, some of whose
 * columns the user maps by hand. The state object first loads the priority code lists and creates
 * the mapping rows, then fetches the records of a chosen view and refills the columns those rows
 * offer. On export the records and mappings become a sheet of cells, which a worker thread turns
 * into bytes that are then saved under the chosen path. Mapping rows and state share one vector of
 * view columns, and a generation counter marks when the grid has to be built anew.
 */
#include "admin/asset_planning_connector.h"

#include "api/export_to_excel_client.h"
#include "api/helpers/info_notification.h"
#include "api/helpers/page_text.h"
#include "api/knowledge_base_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "meta/metadata/field.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/metadata/record_column_view_attribute.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/date_time_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/key_value.h"
#include "meta/values/string_value.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/export_to_excel.pb.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace admin::asset_planning {

namespace {

using miravolt_api::RecordColumn;
using miravolt_api::RecordSet;

// The mapping rows over the view's columns, then those over the priority parameters.
const QStringList viewMappingNames{"Sub Category", "Description 1/From", "Description 2/To"};
// These names have to equal entries of zirePlusHeaders letter for letter, because sourceColumn
// compares them with the headers. A header that differs would be looked up by its own caption and
// ignore the user's pick.
const QStringList priorityMappingNames{"Function(1-5)", "Capacity/Utilisation(1-5)", "Criticality(1-5)"};

void postConnectorFailure(meta::FailurePtr failure)
{
    meta::sendNotification(meta::UnknownErrorNotification::of(std::move(failure)));
}

void postExportError(const QString &message)
{
    api::sendInfoNotification({.message = message, .isError = true});
}

} // namespace

// The order is the column order of the workbook. writeZirePlusWorkbook styles by position, with
// the first nine ending at "Renewal Cost", so an insertion or a move here has to be matched there.
const QStringList &zirePlusHeaders()
{
    static const QStringList headers{"ID",
                                     "Sub Category",
                                     "Asset Name",
                                     "Description 1/From",
                                     "Description 2/To",
                                     "Year Acquired",
                                     "Replacement Cost",
                                     "Updated Useful Life",
                                     "Renewal Cost",
                                     "Condition(1-5)",
                                     "Function(1-5)",
                                     "Capacity/Utilisation(1-5)",
                                     "Criticality(1-5)"};
    return headers;
}

// Used twice: as the names of the code lists that start() asks for, and as captions that
// isValidColumn keeps out of the view columns.
const QStringList &priorityParameterNames()
{
    static const QStringList names{"Param1", "Param2", "Param3", "Param4", "Param5", "Param6", "Param7", "Param8"};
    return names;
}

// Decides which view columns may be offered for mapping. "Site Code" passes; "Site__Code" fails
// for the double underscore and "Asset Name" because the workbook already has that header. The
// comparison is case-sensitive, so "asset name" would pass.
bool isValidColumn(const RecordColumn &column)
{
    const QString caption = QString::fromStdString(column.caption());
    return !caption.contains(QStringLiteral("__")) && !zirePlusHeaders().contains(caption) &&
           !priorityParameterNames().contains(caption);
}

// Answers a copy of the first candidate whose caption is equal, so among duplicate captions the
// earliest wins. No candidate list and no match both give an empty result, which pick() stores as
// no choice.
std::optional<RecordColumn> candidateOf(const FieldsMapper &mapping, const QString &caption)
{
    if (!mapping.candidates)
        return std::nullopt;
    const std::string wanted = caption.toStdString();
    for (const RecordColumn &candidate : *mapping.candidates)
        if (candidate.caption() == wanted)
            return candidate;
    return std::nullopt;
}

commands::WorkbookCell parseTheDisplayValue(const meta::Value &value)
{
    if (const auto *decimal = dynamic_cast<const meta::DecimalValue *>(&value)) {
        if (decimal->isUnset())
            return {};
        // A decimal goes through its formatted text, so the cell holds the number as displayed. A
        // text that does not read as a number gives an empty cell instead of a text cell.
        const commands::WorkbookCell cell = commands::formattedTextCell(decimal->formattedValue());
        return cell.kind == commands::WorkbookCell::Kind::number ? cell : commands::WorkbookCell{};
    }
    // Integers (and the kinds derived from them), texts, keys and date-times as every workbook
    // of the client writes them; any other kind by its formatted text.
    return commands::workbookCell(value);
}

// Finds the column that feeds a header. For a mapped header with a pick, the alias of the pick is
// compared with the column captions: "Function(1-5)" mapped to a list with alias "Param3" reads
// the column captioned "Param3". Other headers, and mapped ones without a pick, are searched by
// their own name. The result points into the record set and is valid only as long as that set is
// alive and unchanged.
const RecordColumn *sourceColumn(const QString &header, const std::vector<FieldsMapper> &mappings,
                                 const RecordSet &recordSet)
{
    std::optional<std::string> wanted;
    if (viewMappingNames.contains(header) || priorityMappingNames.contains(header)) {
        const auto mapping = std::find_if(mappings.begin(), mappings.end(),
                                          [&](const FieldsMapper &m) { return m.name == header; });
        if (mapping != mappings.end() && mapping->chosen)
            wanted = mapping->chosen->alias();
    }
    const std::string caption = wanted.value_or(header.toStdString());
    for (const RecordColumn &column : recordSet.columns())
        if (column.caption() == caption)
            return &column;
    return nullptr;
}

namespace {

// The cell of a value of the common kinds read straight from the wire, as the typed value would
// give it; none for the others, which go through the typed value.
std::optional<commands::WorkbookCell> directCell(miravolt_api::ValueType type, const miravolt_api::AnyValue &value)
{
    using Cell = commands::WorkbookCell;
    // Three outcomes for each kind: the expected value gives its cell, an unknown value gives an
    // empty one, and anything else gives no answer, which sends the caller to the typed value.
    switch (type) {
    case miravolt_api::ValueType_Int32:
        if (value.has_int32value())
            return Cell::ofNumber(double(value.int32value()));
        if (value.has_unknownvalue())
            return Cell{};
        return std::nullopt;
    // An empty text becomes an empty cell, unlike a missing column, for which zirePlusSheet writes
    // a text cell of length zero.
    case miravolt_api::ValueType_String:
        if (value.has_stringvalue())
            return value.stringvalue().empty() ? Cell{} : Cell::ofText(value.stringvalue());
        if (value.has_unknownvalue())
            return Cell{};
        return std::nullopt;
    // An unknown date keeps the date-time form of an empty cell instead of the plain one used for
    // numbers and texts.
    case miravolt_api::ValueType_DateTime:
        if (value.has_datetimevalue())
            return Cell::ofDateTime(value.datetimevalue().seconds());
        if (value.has_unknownvalue())
            return Cell::emptyDateTime();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

// Resolves the source of each header once, then reads the rows through those sources. Each row
// gets exactly one cell per header, whatever the view contains, so the cells stay aligned with the
// captions.
ZirePlusSheet zirePlusSheet(const RecordSet &recordSet, const std::vector<FieldsMapper> &mappings)
{
    ZirePlusSheet sheet;
    struct Source {
        const RecordColumn *column = nullptr;
        std::optional<meta::Field> field;
    };
    std::vector<Source> sources;
    for (const QString &header : zirePlusHeaders()) {
        // The column is looked up as "ID" but written as "Asset ID".
        sheet.captions.push_back(header == QLatin1String("ID") ? std::string("Asset ID") : header.toStdString());
        Source source;
        source.column = sourceColumn(header, mappings, recordSet);
        // Built once per column, not once per cell. It exists exactly when the column does, which
        // the dereference in the row loop relies on.
        if (source.column)
            source.field.emplace(std::make_shared<const meta::RecordColumnViewAttribute>(
                *source.column, &meta::MetadataRegistry::applicationLookup));
        sources.push_back(std::move(source));
    }
    sheet.rows.reserve(std::size_t(recordSet.rows_size()));
    for (const miravolt_api::RecordRow &row : recordSet.rows()) {
        std::vector<commands::WorkbookCell> cells;
        cells.reserve(sources.size());
        for (const Source &source : sources) {
            if (!source.column) {
                // No such column: the empty text.
                cells.push_back(commands::WorkbookCell::ofText(std::string()));
                continue;
            }
            // The value's place in the row comes from the column's own index, not from its
            // position in the list of columns. An index of 7 in a row of five values gives an
            // empty cell.
            const int index = source.column->index();
            if (index < 0 || index >= row.columns_size()) {
                cells.emplace_back();
                continue;
            }
            const miravolt_api::AnyValue &value = row.columns(index);
            // The direct reading avoids creating a typed value for the common kinds; the typed
            // path serves whatever it leaves unanswered.
            if (std::optional<commands::WorkbookCell> direct = directCell(source.column->valuetype(), value))
                cells.push_back(std::move(*direct));
            else
                cells.push_back(parseTheDisplayValue(*source.field->readValue(value)));
        }
        sheet.rows.push_back(std::move(cells));
    }
    return sheet;
}

// Takes the sheet by value because the rows are moved out of it while writing. A row can therefore
// be handed to the writer once; a second request for it would not find its cells.
meta::Result<QByteArray> writeZirePlusWorkbook(ZirePlusSheet sheet)
{
    std::vector<commands::WorkbookCaptionStyle> styles(sheet.captions.size());
    for (std::size_t column = 0; column < styles.size(); ++column) {
        // Positions 0 to 8 run from the ID to the renewal cost and get white text on their fill.
        // The four rating columns after them get the other fill and keep the default font colour.
        if (column < 9) {
            styles[column].fill = 0x333F4F;
            styles[column].fontColour = 0xFFFFFF;
        } else {
            styles[column].fill = 0x69B7B5;
        }
    }
    return commands::writeWorkbook(
        sheet.captions, sheet.rows.size(),
        [&sheet](std::size_t row, std::vector<commands::WorkbookCell> &cells) { cells = std::move(sheet.rows[row]); },
        styles);
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves an
// existing file at the path as it was. The conditions run in order, and a short write counts as a
// failure because the written length is compared with the full size.
meta::Result<> saveWorkbookFile(const QByteArray &bytes, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return meta::Result<>(
            std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, file.errorString().toStdString()));
    return meta::Result<>::success(std::monostate{});
}

// The context is part of the value's name, as in "AssetViews(Assets)", so values for different
// contexts have different names.
meta::FutureValue<std::vector<miravolt_api::Filter>> assetViewsValue()
{
    const std::string context = query::ContextQuery::selectContextForObjectType(miravolt_api::ObjectType_Asset)
                                    .value_or(std::string("Assets"));
    return meta::FutureValue<std::vector<miravolt_api::Filter>>(
        "AssetViews(" + context + ")",
        [context](std::optional<std::vector<miravolt_api::Filter>>)
            -> QCoro::Task<meta::Result<std::vector<miravolt_api::Filter>>> {
            miravolt_api::ListFiltersQuery query;
            query.set_context(context);
            const auto call = [query](const api::Api &api) { return api.view().listFilters(query); };
            const meta::Result<miravolt_api::ListFiltersResult> answer = co_await api::currentApiClient().call(call);
            if (answer.isFailure())
                co_return meta::Result<std::vector<miravolt_api::Filter>>(answer.error());
            // An answer without a value counts as an empty list of filters, not as a failure.
            const miravolt_api::ListFiltersResult result = answer.value().value_or(miravolt_api::ListFiltersResult());
            co_return meta::Result<std::vector<miravolt_api::Filter>>::success(
                std::vector<miravolt_api::Filter>(result.filters().begin(), result.filters().end()));
        },
        std::chrono::hours(1), meta::PersistValue::InMemory);
}

// Joins the words with their first letters raised and the rest left alone: "work orders" gives "No
// views for WorkOrders". Repeated spaces add nothing.
QString noViewsText(const QString &context)
{
    QString camel;
    for (const QString &word : context.split(u' ', Qt::SkipEmptyParts))
        camel += word.left(1).toUpper() + word.mid(1);
    return QStringLiteral("No views for ") + camel;
}

// The API client is looked up inside the calls, not when the service is made, so a service kept
// for long uses the client current at each call.
ConnectorService ConnectorService::live()
{
    ConnectorService service;
    service.getCodeLists = [](miravolt_api::GetCodeListsQuery query)
        -> QCoro::Task<meta::Result<miravolt_api::GetCodeListsResult>> {
        const auto call = [query](const api::Api &api) { return api.knowledgeBase().getCodeLists(query); };
        co_return co_await api::currentApiClient().call(call);
    };
    service.getDataForZirePlus = [](int filterId) -> QCoro::Task<meta::Result<RecordSet>> {
        miravolt_api::GetDataForExportToExcelCommand command;
        command.set_filterid(filterId);
        // Receives the streamed data by reference. It lives in the coroutine frame and so remains
        // valid until the call has finished.
        miravolt_api::FindResult gathered;
        gathered.mutable_recordset();
        const auto call = [command](const api::Api &api) { return api.exportToExcel().getDataForZirePlus(command); };
        const meta::Result<> streamed = co_await api::currentApiClient().unifiedCall(call, gathered);
        if (streamed.isFailure())
            co_return meta::Result<RecordSet>(streamed.error());
        co_return meta::Result<RecordSet>::success(gathered.recordset());
    };
    return service;
}

ConnectorState::ConnectorState(ConnectorService service, QObject *parent)
    : QObject(parent), m_service(std::move(service)),
      m_viewColumns(std::make_shared<std::vector<RecordColumn>>())
{
}

// Meant to run once per state: the mapping rows are appended, so a second run would add them
// again. A failed request is reported but still leaves the three view rows, without the priority
// rows.
QCoro::Task<void> ConnectorState::start()
{
    QPointer<ConnectorState> self(this);
    miravolt_api::GetCodeListsQuery query;
    for (const QString &name : priorityParameterNames())
        query.add_codelistname(name.toStdString());
    const meta::Result<miravolt_api::GetCodeListsResult> answer = co_await m_service.getCodeLists(query);
    if (!self)
        co_return;
    auto priorities = std::make_shared<std::vector<RecordColumn>>();
    if (answer.isFailure()) {
        postConnectorFailure(answer.error());
    } else if (answer.value()) {
        for (const miravolt_api::CodeList &list : answer.value()->lists()) {
            RecordColumn candidate;
            // The list's name becomes the alias and its description the caption. The user picks by
            // description, while sourceColumn later finds the record column by the name.
            candidate.set_alias(list.codelistname().value());
            candidate.set_caption(list.description());
            priorities->push_back(std::move(candidate));
        }
    }
    // The three rows share the vector m_viewColumns, still empty if no view has been loaded.
    // Columns that arrive later appear in them without a change to the rows.
    for (const QString &name : viewMappingNames)
        m_mappings.push_back({name, m_viewColumns, std::nullopt});
    // Without any code list there is nothing to pick from, so the priority rows are left out
    // altogether.
    if (!priorities->empty())
        for (const QString &name : priorityMappingNames)
            m_mappings.push_back({name, priorities, std::nullopt});
    // The rows may come after a view was chosen: the grid is made again with them.
    ++m_gridGeneration;
    Q_EMIT changed();
}

QCoro::Task<void> ConnectorState::chooseView(QString name, int viewId)
{
    // The same name again does not raise the counter here, but the data is fetched anew in either
    // case.
    if (name != m_viewName)
        ++m_gridGeneration;
    m_viewName = std::move(name);
    m_selectedViewId = viewId;
    Q_EMIT changed();
    co_await getSelectedViewData();
}

QCoro::Task<void> ConnectorState::getSelectedViewData()
{
    QPointer<ConnectorState> self(this);
    m_loading = true;
    Q_EMIT changed();
    // The state may be destroyed during the request, hence the check before its members are
    // written.
    const meta::Result<RecordSet> answer = co_await m_service.getDataForZirePlus(m_selectedViewId);
    if (!self)
        co_return;
    m_loading = false;
    // After a failure the earlier record set, columns and picks stay, and the loading mark is
    // already cleared when listeners are told.
    if (answer.isFailure()) {
        postConnectorFailure(answer.error());
        Q_EMIT changed();
        co_return;
    }
    m_recordSet = answer.value().value_or(RecordSet());
    // A result without columns still replaces the record set, but leaves the offered columns, the
    // picks and the grid as they were.
    if (m_recordSet->columns_size() > 0) {
        // Clears the picks of all rows, including the priority ones, because they were made for
        // the previous records.
        for (FieldsMapper &mapping : m_mappings)
            mapping.chosen.reset();
        // Emptied and refilled in place, because the mapping rows hold this same vector. A new
        // vector would leave them offering the columns of the previous view.
        m_viewColumns->clear();
        for (const RecordColumn &column : m_recordSet->columns())
            if (isValidColumn(column))
                m_viewColumns->push_back(column);
        // Sorted without regard to case, so "asset" comes before "Building". The stable sort keeps
        // columns whose captions differ in case alone in the order of the record set.
        std::stable_sort(m_viewColumns->begin(), m_viewColumns->end(), [](const RecordColumn &a, const RecordColumn &b) {
            return QString::fromStdString(a.caption()).toLower() < QString::fromStdString(b.caption()).toLower();
        });
        ++m_gridGeneration;
    }
    Q_EMIT changed();
}

// A caption that matches no candidate clears the pick of the row. A row beyond the end is ignored
// and no signal is sent.
void ConnectorState::pick(std::size_t row, const QString &caption)
{
    if (row >= m_mappings.size())
        return;
    m_mappings[row].chosen = candidateOf(m_mappings[row], caption);
    Q_EMIT changed();
}

// Asks for a path, builds the workbook, saves it and opens it if a hook is given. The answer is
// the final path, or nothing when there are no rows, no path was chosen or a step failed. Choosing
// no path ends quietly; the other two cases show an error message.
QCoro::Task<std::optional<QString>> ConnectorState::exportToZirePlus(ExportHooks hooks)
{
    if (!m_recordSet || m_recordSet->rows_size() == 0) {
        postExportError(QStringLiteral("No data available for export"));
        co_return std::nullopt;
    }
    QPointer<ConnectorState> self(this);
    // Not a conditional expression around co_await: GCC miscompiles one.
    std::optional<QString> chosen;
    if (hooks.choosePath)
        chosen = co_await hooks.choosePath();
    // The last check of self. The members are read for the sheet right after it, and the later
    // waits are followed by code that uses only locals and the hooks.
    if (!chosen || !self)
        co_return std::nullopt;
    const QString path = api::ensureExcelExtension(*chosen);
    // The cells are read here; the writer and its compression run on a worker thread that
    // touches no object of this thread.
    auto sheet = std::make_shared<ZirePlusSheet>(zirePlusSheet(*m_recordSet, m_mappings));
    // Named, not a temporary of the co_await: GCC destroys such a temporary twice.
    const auto write = [sheet] { return writeZirePlusWorkbook(std::move(*sheet)); };
    QFuture<meta::Result<QByteArray>> writing = QtConcurrent::run(write);
    const meta::Result<QByteArray> written = co_await writing;
    if (written.isFailure()) {
        // The failure's own message is preferred; its full text form is used when it carries none.
        postExportError(QString::fromStdString(written.error()->message().value_or(written.error()->toString())));
        co_return std::nullopt;
    }
    const meta::Result<> saved = saveWorkbookFile(*written.value(), path);
    if (saved.isFailure()) {
        postExportError(QString::fromStdString(saved.error()->message().value_or(saved.error()->toString())));
        co_return std::nullopt;
    }
    // Runs after a successful save. Without this hook the file is still written and its path
    // returned.
    if (hooks.open)
        co_await hooks.open(path);
    co_return path;
}

} // namespace admin::asset_planning

#include "moc_asset_planning_connector.cpp"
