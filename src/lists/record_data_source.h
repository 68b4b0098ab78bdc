#pragma once

// One loaded page of a server query (a record set) and every question the list and table
// views ask of it: rows, displayable columns, typed cell values per column group, predefined
// filters, the rows' object type, the contractor redaction of cells, and sorting in place.
//
// Row numbers everywhere in this file are positions in the record set's rows.

#include "lists/sort_behaviour.h"
#include "lists/sort_parameters.h"
#include "meta/metadata/field.h"
#include "meta/metadata/record_column_view_attribute.h"
#include "meta/values/value.h"
#include "query/displayable_aliases.h"
#include "query/record_row_reader.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/repeated_ptr_field.h>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lists {

// One field of a list row: the column's field and its typed value.
struct DisplayFieldState {
    meta::Field field;
    meta::ValuePtr value;
};

// The aliases lists show (query/displayable_aliases.h).
using query::aliasIsHiddenField;
using query::aliasIsNotMetadata;
using query::fieldCanBeDisplayed;

// The cells a contractor user sees only on the actions of their own contractor.
const std::vector<std::string> &redactedColumns();

using RecordRows = google::protobuf::RepeatedPtrField<miravolt_api::RecordRow>;

// Sorts `rows` in place by the column `parameters.column` (its first position among
// `columnNames`); nothing happens without rows, column names or a known sort column. Each
// row is ordered by one key: the kind of its value (text, date-time, date, 32-bit integer,
// nullable number, number, decimal, 64-bit integer, boolean, in that rank) and the value
// itself. An unknown value takes the column's kind (the first of that rank a known value of
// the column holds) with its default ("", the epoch, 0, false); other kinds and rows whose
// length differs from the column names come after all others, in either direction.
// Ascending texts compare by UTF-16 code units; ascending booleans put true first. Logs
// "Total Iterations : " and the number of comparisons.
void sortRows(const std::vector<std::string> &columnNames, RecordRows &rows, const SortParameters &parameters);

// The field of a record column, the same `RecordDataSource::get` reads cells with.
meta::Field toField(const miravolt_api::RecordColumn &column);

class RecordDataSource : public query::RecordRowReader, public std::enable_shared_from_this<RecordDataSource> {
public:
    // Copies the record set (once, onto an arena of its own). Without `selectedFilters` the
    // predefined criteria enabled by default are selected.
    static std::shared_ptr<RecordDataSource> create(const miravolt_api::RecordSet &recordSet,
                                                    std::optional<std::vector<std::string>> selectedFilters = {});
    // Reads a shared record set that nobody changes (a cached page) without copying it; the
    // first sort or appended page copies it onto the arena, leaving the shared one as it was.
    static std::shared_ptr<RecordDataSource> create(std::shared_ptr<const miravolt_api::RecordSet> shared,
                                                    std::optional<std::vector<std::string>> selectedFilters = {});
    // The placeholder before the first load: no columns, rows or filters.
    static std::shared_ptr<RecordDataSource> none();

    RecordDataSource(const RecordDataSource &) = delete;
    RecordDataSource &operator=(const RecordDataSource &) = delete;

    const miravolt_api::RecordSet &recordSet() const { return *m_recordSet; }
    // The arena the record set lives on: later pages decoded onto it are moved in without a copy.
    google::protobuf::Arena *arena() { return &m_arena; }
    // Moves the rows of `page` to the end of the rows (the page keeps its columns and loses
    // its rows); rows on this data source's arena are moved without copying.
    void appendRows(miravolt_api::RecordSet &page);

    // The rows held (not the server's count of matching rows).
    int count() const { return m_recordSet->rows_size(); }
    bool isEmpty() const { return count() == 0; }
    bool isNotEmpty() const { return !isEmpty(); }
    // False for a record set without columns, rows, descriptor, cursor or counts.
    bool loaded() const;
    bool notLoaded() const { return !loaded(); }
    bool more() const { return m_recordSet->has_cursor() && m_recordSet->cursor().more(); }
    // The relation's object type of the first identity column; ObjectType_None without one.
    miravolt_api::ObjectType objectType() const;
    // Every predefined criterion's name, in order.
    const std::vector<std::string> &filters() const { return m_filters; }
    const std::vector<std::string> &selectedFilters() const { return m_selectedFilters; }
    std::optional<SortParameters> sortParameters() const { return m_sortBehaviour.sortParameters(); }
    // "RecordDataSource(rows = N, columns = [ a, b ], filters = [ f ])".
    std::string toString() const;

    // The field of `alias` (any case) of `columnGroup` at `row`; none without rows or column.
    std::optional<DisplayFieldState> get(int row, std::string_view alias, int columnGroup = 0) const;
    // The same by the column's position in the record set (`columnPosition`; -1: none), for a
    // caller reading many rows of one column.
    int columnPosition(std::string_view alias, int columnGroup = 0) const { return positionOf(alias, columnGroup); }
    std::optional<DisplayFieldState> getAt(int row, int position) const;
    // The columns of the group that a list shows: displayable aliases, and columns related
    // to filters whatever their alias.
    std::vector<const miravolt_api::RecordColumn *> columnsForGroup(int columnGroup) const;
    std::vector<DisplayFieldState> lookupFields(int row, int columnGroup = 0) const;
    // Whether some row of group 0 has a "GeographyData" value.
    bool any() const;
    // Restores (without parameters) or takes the sort parameters, saves them as the user's
    // preference and sorts the rows in place. Answers this data source.
    QCoro::Task<std::shared_ptr<RecordDataSource>> resortList(std::optional<SortParameters> parameters = {});
    // False when a contractor user may not see this cell: an "Actual Cost", "Est Quantity"
    // or "Actual Quantity" of an action of another contractor, from API 4.2.1.
    bool hideDetailsWhenContractorNotPermitted(int row, miravolt_api::ObjectType objectType,
                                               std::string_view columnName) const;

    // The wire value of the named column (any case) of `columnGroup` at `row`; null when the
    // row or the column is missing, the unknown value for a cell the row lacks.
    const miravolt_api::AnyValue *cell(int row, const std::string &column, int columnGroup) const override;
    // The rows as the map conversion of old answers reads them (aliases in any case).
    int rowCount() const override { return count(); }
    int rowGroup(int row) const override { return m_recordSet->rows(row).group(); }
    bool hasColumn(const std::string &alias, int columnGroup) const override
    {
        return positionOf(alias, columnGroup) >= 0;
    }

    // The aliases of every column, in column order.
    std::vector<std::string> columnNames() const;
    // Sorts the rows in place (no preference is read or written).
    void sortRowsBy(const SortParameters &parameters);

private:
    // Copies `copy` when given, else reads `shared`.
    RecordDataSource(const miravolt_api::RecordSet *copy, std::shared_ptr<const miravolt_api::RecordSet> shared,
                     std::optional<std::vector<std::string>> selectedFilters);

    // The record set to change: this source's own, copied onto the arena at the first change.
    miravolt_api::RecordSet &ownRecordSet();

    int indexOfColumn(std::string_view alias, int columnGroup) const;
    // The position in the columns of the column of `alias` in the group; -1 without one.
    int positionOf(std::string_view alias, int columnGroup) const;
    std::vector<int> positionsForGroup(int columnGroup) const;
    DisplayFieldState buildField(int position, int row) const;
    const std::shared_ptr<const meta::RecordColumnViewAttribute> &attributeOf(int position) const;
    std::optional<std::int64_t> cellInteger(int row, std::string_view alias) const;

    google::protobuf::Arena m_arena;
    // The shared record set read until the first change. Kept to the end: a reader may still
    // hold it.
    std::shared_ptr<const miravolt_api::RecordSet> m_shared;
    // What every question reads: the shared record set, or this source's own once changed.
    const miravolt_api::RecordSet *m_recordSet;
    miravolt_api::RecordSet *m_own = nullptr;
    std::unordered_map<std::string, int> m_columnIndexes;
    std::vector<std::string> m_filters;
    std::vector<std::string> m_selectedFilters;
    SortBehaviour m_sortBehaviour;
    mutable std::optional<miravolt_api::ObjectType> m_objectType;
    // Per column position, once asked for: its attribute, a field of it that each cell's field
    // is copied from (a field made from an attribute alone makes its owner key anew), and the
    // value type the field reads its cells as.
    struct ColumnField {
        std::shared_ptr<const meta::RecordColumnViewAttribute> attribute;
        std::optional<meta::Field> field;
        miravolt_api::ValueType valueType = miravolt_api::ValueType_Unknown;
    };
    const ColumnField &columnField(int position) const;
    mutable std::vector<ColumnField> m_attributes;
};

} // namespace lists
