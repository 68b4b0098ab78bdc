/*
 * Wraps a record set and answers its cells by row and column alias, as wire values, integers or
 * display fields. A shared record set is read in place until a change of its rows, when
 * `ownRecordSet` copies it into the source's arena and redirects `m_recordSet` to the copy. The
 * constructor indexes the columns once, and the lookups by alias go through that index. Sorting
 * first computes an order of row positions and then moves row pointers, so an unchanged order
 * costs no copy. Fields are built per cell from a column prototype that is made on first use.
 */
#include "lists/record_data_source.h"

#include "api/session/version_gates.h"
#include "api/signin/session_roles.h"
#include "meta/json/value_json.h"
#include "meta/log/logging_client.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/values/api_decimal.h"
#include "meta/values/exact_decimal_big.h"

#include <QString>

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>

namespace lists {

namespace {

using miravolt_api::AnyValue;

// The key under which a column is indexed: group 0 and "Actual Cost" give "0:actual cost". The
// colon keeps group and alias apart: group 1 with "2x" and group 12 with "x" would otherwise both
// read "12x".
std::string lowerKey(int group, std::string_view alias)
{
    std::string key = std::to_string(group) + ":";
    // Aliases are ASCII nearly always: lowered byte by byte, as the Unicode lowering would.
    if (std::all_of(alias.begin(), alias.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (const char c : alias)
            key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        return key;
    }
    return QString::fromUtf8(key + std::string(alias)).toLower().toStdString();
}

// The empty value of `type`, made once per thread and shared by every cell of that type
// (values never change; each cell's own value is coerced from it).
const meta::ValuePtr &emptyValueOf(miravolt_api::ValueType type)
{
    thread_local std::unordered_map<int, meta::ValuePtr> empties;
    // The subscript inserts a null pointer for a type not seen yet, which is filled below. The
    // returned reference survives later insertions, since an unordered_map never moves its
    // elements.
    meta::ValuePtr &empty = empties[int(type)];
    if (!empty)
        empty = meta::makeValue(type);
    return empty;
}

// A wire value holding the unknown value: what a missing cell reads as.
const AnyValue &unknownCell()
{
    static const AnyValue value = [] {
        AnyValue v;
        v.set_unknownvalue(true);
        return v;
    }();
    return value;
}

// The name by which `positionsForGroup` judges a column. Lookups and sorting use the plain alias,
// so a column without one isn't found by its relation path.
std::string displayAlias(const miravolt_api::RecordColumn &column)
{
    if (!column.alias().empty())
        return column.alias();
    return column.relation().path();
}

// ---- Sorting --------------------------------------------------------------------------

// The kinds that order a column, in their rank; `other` ranks after all of them.
enum class Kind { text, dateTime, date, int32, nNumber, number, decimal, int64, boolean, other };

// Unknown values, unset ones and kinds not listed, such as the nullable integers, become `other`.
Kind kindOf(const AnyValue &value)
{
    switch (value.AnyvalueOneof_case()) {
    case AnyValue::kStringValue: return Kind::text;
    case AnyValue::kDateTimeValue: return Kind::dateTime;
    case AnyValue::kDateValue: return Kind::date;
    case AnyValue::kInt32Value: return Kind::int32;
    case AnyValue::kNNumberValue: return Kind::nNumber;
    case AnyValue::kNumberValue: return Kind::number;
    case AnyValue::kDecimalValue: return Kind::decimal;
    case AnyValue::kInt64Value: return Kind::int64;
    case AnyValue::kBooleanValue: return Kind::boolean;
    default: return Kind::other;
    }
}

// Anything below a millisecond is cut off: 2 seconds and 345,678,901 nanos give 2345. Times within
// the same millisecond therefore tie.
std::int64_t wholeMilliseconds(const google::protobuf::Timestamp &t)
{
    return t.seconds() * 1000 + t.nanos() / 1'000'000;
}

// One row's value prepared for comparing. `kind` tells which of the other members counts; a
// default key is `other` and so sorts last.
struct SortKey {
    Kind kind = Kind::other;
    std::u16string text;
    std::int64_t integer = 0; // dates, integers; booleans as 0 for true, 1 for false
    double number = 0;
    meta::ExactDecimal decimal;
    boost::multiprecision::cpp_int scaled; // the decimal at the column's largest scale
};

// Unknown values take the column's kind, so they sort among the known ones instead of at the end:
// as empty text, as 0 in a number or date column, and as false in a boolean one.
SortKey keyOf(const AnyValue &value, Kind columnKind)
{
    SortKey key;
    const bool unknown = value.AnyvalueOneof_case() == AnyValue::kUnknownValue;
    key.kind = unknown ? columnKind : kindOf(value);
    if (unknown) {
        key.integer = key.kind == Kind::boolean ? 1 : 0;
        return key;
    }
    switch (key.kind) {
    // Text is compared by UTF-16 code units, so case matters: "Z" (90) comes before "a" (97).
    case Kind::text: key.text = QString::fromStdString(value.stringvalue()).toStdU16String(); break;
    case Kind::dateTime: key.integer = wholeMilliseconds(value.datetimevalue()); break;
    case Kind::date: key.integer = wholeMilliseconds(value.datevalue()); break;
    case Kind::int32: key.integer = value.int32value(); break;
    case Kind::nNumber: key.number = value.nnumbervalue().value(); break;
    case Kind::number: key.number = value.numbervalue(); break;
    case Kind::decimal: key.decimal = meta::ApiDecimal::toDecimal(value.decimalvalue()); break;
    case Kind::int64: key.integer = value.int64value(); break;
    case Kind::boolean: key.integer = value.booleanvalue() ? 0 : 1; break;
    case Kind::other: break;
    }
    return key;
}

// Ascending order of two keys of one kind.
bool lessWithinKind(const SortKey &a, const SortKey &b)
{
    // Both keys must be of the same kind, as just the member for `a.kind` is read. Decimals
    // compare by `scaled`, which is meaningful only after `scaleDecimals`. The default branch
    // covers dates, integers and booleans, so true (0) comes before false (1).
    switch (a.kind) {
    case Kind::text: return a.text < b.text;
    case Kind::nNumber:
    case Kind::number: return a.number < b.number;
    case Kind::decimal: return a.scaled < b.scaled;
    case Kind::other: return false;
    default: return a.integer < b.integer;
    }
}

void scaleDecimals(std::vector<SortKey> &keys)
{
    // Brings the decimals to one scale so that they compare as exact whole numbers. With 1.5 (15
    // at scale 1) and 1.25 (125 at scale 2) the largest scale is 2, giving 150 and 125. As `scale`
    // is the maximum, the exponent below can't be negative.
    std::int32_t scale = 0;
    for (const SortKey &key : keys)
        if (key.kind == Kind::decimal)
            scale = std::max(scale, key.decimal.scale());
    for (SortKey &key : keys) {
        if (key.kind != Kind::decimal)
            continue;
        key.scaled = key.decimal.unscaled().value
            * boost::multiprecision::pow(boost::multiprecision::cpp_int(10), unsigned(scale - key.decimal.scale()));
    }
}

} // namespace

// The names are matched exactly, case included, by `hideDetailsWhenContractorNotPermitted`.
const std::vector<std::string> &redactedColumns()
{
    static const std::vector<std::string> columns = {"Actual Cost", "Est Quantity", "Actual Quantity"};
    return columns;
}

namespace {

// The positions of `rows` in the order `sortRows` gives them; none when it leaves them.
std::optional<std::vector<std::size_t>> sortedOrder(const std::vector<std::string> &columnNames, const RecordRows &rows,
                                                    const SortParameters &parameters)
{
    if (rows.empty() || columnNames.empty() || parameters.column.empty())
        return std::nullopt;
    // The name has to match in case too, unlike the lookups through `lowerKey`. Groups play no
    // part: of several columns with this name the first is taken.
    const auto found = std::find(columnNames.begin(), columnNames.end(), parameters.column);
    if (found == columnNames.end())
        return std::nullopt;
    const auto position = std::size_t(found - columnNames.begin());
    const int width = int(columnNames.size());

    // The column's kind: the first of the rank that one of its known values holds.
    Kind columnKind = Kind::other;
    // A column holding both integers and text becomes a text column, since text has the lower
    // rank. Unknown values count as `other` here and so never decide the kind. Rows of another
    // width are passed over, which also keeps the cell access in range.
    for (const miravolt_api::RecordRow &row : rows) {
        if (row.columns_size() != width)
            continue;
        const Kind kind = kindOf(row.columns(int(position)));
        if (kind < columnKind)
            columnKind = kind;
    }

    // Keys are made once per row, so the comparator doesn't convert values again at each
    // comparison. A row of another width gets the default key and lands at the end.
    std::vector<SortKey> keys;
    keys.reserve(std::size_t(rows.size()));
    for (const miravolt_api::RecordRow &row : rows)
        keys.push_back(row.columns_size() == width ? keyOf(row.columns(int(position)), columnKind) : SortKey{});
    // Needs the complete set of keys, because one row's scale can change the factor of the others,
    // and must come before the sort that reads `scaled`.
    scaleDecimals(keys);

    // Counted for the debug line below; the order doesn't depend on it.
    std::int64_t comparisons = 0;
    const bool ascending = parameters.ascending;
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Ties have no further criterion, and std::sort doesn't promise to keep their earlier order.
    std::sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        ++comparisons;
        const SortKey &a = keys[left];
        const SortKey &b = keys[right];
        // Handled before the direction is looked at, so `other` stays at the end in ascending and
        // descending order alike. Two such keys tie.
        const bool aOther = a.kind == Kind::other;
        const bool bOther = b.kind == Kind::other;
        if (aOther || bOther)
            return !aOther && bOther;
        // Known values of different kinds are ordered by rank alone: ascending, a text comes
        // before a number whatever they hold.
        if (a.kind != b.kind)
            return ascending ? a.kind < b.kind : b.kind < a.kind;
        // Descending swaps the arguments instead of negating the result. Negation would call equal
        // keys less than each other both ways, which breaks the ordering std::sort requires.
        return ascending ? lessWithinKind(a, b) : lessWithinKind(b, a);
    });
    meta::debugLog().debug("Total Iterations : " + std::to_string(comparisons));
    return order;
}

// Puts the rows in `order`, moving the row pointers only: no row is copied.
void reorderRows(RecordRows &rows, const std::vector<std::size_t> &order)
{
    // The pointers are saved first because the loop overwrites the places it reads from. `order`
    // must name each position exactly once, or a row would be lost and another owned twice. With
    // {2, 0, 1} the third row becomes the first.
    const std::vector<miravolt_api::RecordRow *> pointers(rows.pointer_begin(), rows.pointer_end());
    auto target = rows.pointer_begin();
    for (std::size_t i = 0; i < order.size(); ++i, ++target)
        *target = pointers[order[i]];
}

} // namespace

void sortRows(const std::vector<std::string> &columnNames, RecordRows &rows, const SortParameters &parameters)
{
    if (const std::optional<std::vector<std::size_t>> order = sortedOrder(columnNames, rows, parameters))
        reorderRows(rows, *order);
}

// Makes a new attribute at each call; `columnField` keeps its own per column.
meta::Field toField(const miravolt_api::RecordColumn &column)
{
    return meta::Field(
        std::make_shared<const meta::RecordColumnViewAttribute>(column, &meta::MetadataRegistry::applicationLookup));
}

// ---- RecordDataSource ------------------------------------------------------------------

std::shared_ptr<RecordDataSource> RecordDataSource::create(const miravolt_api::RecordSet &recordSet,
                                                           std::optional<std::vector<std::string>> selectedFilters)
{
    // The caller's record set needs to live only until this returns, since the constructor copies
    // it.
    return std::shared_ptr<RecordDataSource>(new RecordDataSource(&recordSet, nullptr, std::move(selectedFilters)));
}

std::shared_ptr<RecordDataSource> RecordDataSource::create(std::shared_ptr<const miravolt_api::RecordSet> shared,
                                                           std::optional<std::vector<std::string>> selectedFilters)
{
    // A null pointer is treated as an empty record set. The local can be passed by address because
    // the constructor copies it before it goes out of scope.
    const miravolt_api::RecordSet empty;
    const miravolt_api::RecordSet *copy = shared ? nullptr : &empty;
    return std::shared_ptr<RecordDataSource>(new RecordDataSource(copy, std::move(shared), std::move(selectedFilters)));
}

std::shared_ptr<RecordDataSource> RecordDataSource::none()
{
    return create(miravolt_api::RecordSet(), std::vector<std::string>());
}

// Members are initialised in the order of their declaration, so `m_shared` has to be declared
// before `m_recordSet`, which reads it. Exactly one of `copy` and `shared` is set by the `create`
// functions.
RecordDataSource::RecordDataSource(const miravolt_api::RecordSet *copy, std::shared_ptr<const miravolt_api::RecordSet> shared,
                                   std::optional<std::vector<std::string>> selectedFilters)
    : m_shared(std::move(shared)), m_recordSet(copy ? copy : m_shared.get()), m_sortBehaviour(*this)
{
    // A record set handed over to copy is copied at once, a shared one at its first change.
    if (copy)
        ownRecordSet();
    // The map holds the column's own index, not its place in the loop. If two columns share group
    // and alias apart from case, the later one wins.
    for (const miravolt_api::RecordColumn &column : m_recordSet->columns())
        m_columnIndexes[lowerKey(column.group(), column.alias())] = column.index();
    // Every predefined criterion is listed in `m_filters`. Those enabled by default are selected
    // only if the caller passed no list; an empty list is a choice too and selects none.
    for (const miravolt_api::PredefinedContextCriteria &criteria :
         m_recordSet->contextdescriptor().predefinedcontextcriteria()) {
        m_filters.push_back(criteria.name());
        if (!selectedFilters && criteria.enabledbydefault())
            m_selectedFilters.push_back(criteria.name());
    }
    if (selectedFilters)
        m_selectedFilters = std::move(*selectedFilters);
    // One empty slot per column, filled by `columnField`. Appending and sorting rows leave the
    // columns alone, so the slots keep fitting.
    m_attributes.resize(std::size_t(m_recordSet->columns_size()));
}

// Every change of the rows has to go through here, or it would reach a record set that others
// share. The copy lives in `m_arena` and is freed with it. `m_shared` isn't released here, so
// column pointers given out earlier still point to a living message, though no longer to the
// current one.
miravolt_api::RecordSet &RecordDataSource::ownRecordSet()
{
    if (!m_own) {
        m_own = google::protobuf::Arena::CreateMessage<miravolt_api::RecordSet>(&m_arena);
        m_own->CopyFrom(*m_recordSet);
        m_recordSet = m_own;
    }
    return *m_own;
}

// Takes the rows out of `page` and leaves it without any; its columns, counts and cursor are not
// merged.
void RecordDataSource::appendRows(miravolt_api::RecordSet &page)
{
    RecordRows &rows = *ownRecordSet().mutable_rows();
    RecordRows &incoming = *page.mutable_rows();
    // On the same arena the row pointers change lists and nothing is copied. The unsafe calls skip
    // protobuf's ownership handling, so they are right only while both lists belong to this arena.
    if (page.GetArena() == &m_arena) {
        std::vector<miravolt_api::RecordRow *> moved(std::size_t(incoming.size()));
        incoming.UnsafeArenaExtractSubrange(0, incoming.size(), moved.data());
        rows.Reserve(rows.size() + int(moved.size()));
        for (miravolt_api::RecordRow *row : moved)
            rows.UnsafeArenaAddAllocated(row);
        return;
    }
    // Rows on another arena, or on the heap, can't be adopted by pointer; protobuf's move
    // assignment copies the content when the arenas differ.
    rows.Reserve(rows.size() + incoming.size());
    for (miravolt_api::RecordRow &row : incoming)
        *rows.Add() = std::move(row);
    incoming.Clear();
}

bool RecordDataSource::loaded() const
{
    // One present part is enough. For the counts it is presence that matters, not the value: an
    // answer with a count of 0 and no rows is loaded.
    const miravolt_api::RecordSet &set = *m_recordSet;
    return set.columns_size() > 0 || set.rows_size() > 0 || set.has_contextdescriptor() || set.has_cursor() ||
           set.contextdescriptorsforgroups_size() > 0 || set.has_count() || set.has_totalcount();
}

miravolt_api::ObjectType RecordDataSource::objectType() const
{
    if (!m_objectType) {
        // None is stored before the search, so a search without a find is remembered too and not
        // repeated. The first identity column decides, even when it has no relation and the answer
        // stays None.
        m_objectType = miravolt_api::ObjectType_None;
        for (const miravolt_api::RecordColumn &column : m_recordSet->columns()) {
            if (column.identity()) {
                if (column.has_relation())
                    m_objectType = column.relation().objecttype();
                break;
            }
        }
    }
    return *m_objectType;
}

std::string RecordDataSource::toString() const
{
    // Two rows, the aliases ID and Name and the filter Open give "RecordDataSource(rows = 2,
    // columns = [ ID, Name ], filters = [ Open ])".
    auto join = [](const std::vector<std::string> &texts) {
        std::string out;
        for (const std::string &text : texts)
            out += (out.empty() ? "" : ", ") + text;
        return out;
    };
    return "RecordDataSource(rows = " + std::to_string(count()) + ", columns = [ " + join(columnNames()) +
           " ], filters = [ " + join(m_selectedFilters) + " ])";
}

// Empty aliases are kept, so a name's place in the list is the column's position. `sortedOrder`
// depends on that.
std::vector<std::string> RecordDataSource::columnNames() const
{
    std::vector<std::string> names;
    names.reserve(std::size_t(m_recordSet->columns_size()));
    for (const miravolt_api::RecordColumn &column : m_recordSet->columns())
        names.push_back(column.alias());
    return names;
}

int RecordDataSource::indexOfColumn(std::string_view alias, int columnGroup) const
{
    const auto it = m_columnIndexes.find(lowerKey(columnGroup, alias));
    return it == m_columnIndexes.end() ? -1 : it->second;
}

int RecordDataSource::positionOf(std::string_view alias, int columnGroup) const
{
    // Takes the indexed number as a position and turns one past the last column into -1: with
    // three columns, 3 gives -1. A column not found is already -1 and passes through, so callers
    // test for a negative number.
    const int index = indexOfColumn(alias, columnGroup);
    return index < m_recordSet->columns_size() ? index : -1;
}

// `position` must be a valid column position; it isn't checked here. The slot is filled on first
// use even though the method is const, and the field is made from the attribute, so the steps keep
// this order.
const RecordDataSource::ColumnField &RecordDataSource::columnField(int position) const
{
    ColumnField &column = m_attributes[std::size_t(position)];
    if (!column.attribute) {
        column.attribute = std::make_shared<const meta::RecordColumnViewAttribute>(
            m_recordSet->columns(position), &meta::MetadataRegistry::applicationLookup);
        column.field.emplace(column.attribute);
        column.valueType = column.field->valueType();
    }
    return column;
}

const std::shared_ptr<const meta::RecordColumnViewAttribute> &RecordDataSource::attributeOf(int position) const
{
    return columnField(position).attribute;
}

DisplayFieldState RecordDataSource::buildField(int position, int row) const
{
    // Both positions must be in range, which the callers see to. The cell is found through the
    // column's index, not its position, and a row too short for it reads as unknown.
    const miravolt_api::RecordColumn &column = m_recordSet->columns(position);
    const ColumnField &prototype = columnField(position);
    // A field of its own for every cell, as `Field::readValue` reads it (the column's value
    // type, found once).
    meta::Field field = *prototype.field;
    const miravolt_api::RecordRow &cells = m_recordSet->rows(row);
    const bool present = column.index() >= 0 && column.index() < cells.columns_size();
    const AnyValue &cell = present ? cells.columns(column.index()) : unknownCell();
    // An unknown cell keeps the shared empty value. Otherwise the empty value serves as the
    // prototype that coerces a copy of the cell, so the result doesn't point into the row. The
    // coercion can give null, which `any` checks for.
    meta::ValuePtr value = emptyValueOf(prototype.valueType);
    if (cell.AnyvalueOneof_case() != AnyValue::kUnknownValue)
        value = value->coerceOrNull(meta::WireMessage(std::make_shared<const AnyValue>(cell)));
    return DisplayFieldState{std::move(field), std::move(value)};
}

std::optional<DisplayFieldState> RecordDataSource::get(int row, std::string_view alias, int columnGroup) const
{
    if (row < 0 || row >= count())
        return std::nullopt;
    const int position = positionOf(alias, columnGroup);
    if (position < 0)
        return std::nullopt;
    return buildField(position, row);
}

std::optional<DisplayFieldState> RecordDataSource::getAt(int row, int position) const
{
    // A row out of range or a negative position gives none. The upper bound of `position` is the
    // caller's duty: it must be below the number of columns.
    if (row < 0 || row >= count() || position < 0)
        return std::nullopt;
    return buildField(position, row);
}

std::vector<int> RecordDataSource::positionsForGroup(int columnGroup) const
{
    std::vector<int> positions;
    for (int position = 0; position < m_recordSet->columns_size(); ++position) {
        const miravolt_api::RecordColumn &column = m_recordSet->columns(position);
        if (column.group() != columnGroup)
            continue;
        // Columns related to the Filter type are taken without asking whether their name can be
        // displayed.
        if (column.relation().objecttype() == miravolt_api::ObjectType_Filter ||
            fieldCanBeDisplayed(displayAlias(column)))
            positions.push_back(position);
    }
    return positions;
}

std::vector<const miravolt_api::RecordColumn *> RecordDataSource::columnsForGroup(int columnGroup) const
{
    // The pointers lead into the current record set and don't follow when `ownRecordSet` replaces
    // it with a copy.
    std::vector<const miravolt_api::RecordColumn *> columns;
    for (const int position : positionsForGroup(columnGroup))
        columns.push_back(&m_recordSet->columns(position));
    return columns;
}

std::vector<DisplayFieldState> RecordDataSource::lookupFields(int row, int columnGroup) const
{
    std::vector<DisplayFieldState> fields;
    if (row < 0 || row >= count())
        return fields;
    // Same positions in the same order as `columnsForGroup`, so field and column pair up by their
    // place in the two lists.
    for (const int position : positionsForGroup(columnGroup))
        fields.push_back(buildField(position, row));
    return fields;
}

bool RecordDataSource::any() const
{
    // Answers whether a row of group 0 has a set value in the "GeographyData" column of group 0,
    // stopping at the first. Without that column the answer is false, however many rows there are.
    const int geography = positionOf("GeographyData", 0);
    if (geography < 0)
        return false;
    for (int row = 0; row < count(); ++row) {
        if (m_recordSet->rows(row).group() != 0)
            continue;
        const DisplayFieldState state = buildField(geography, row);
        if (state.value && !state.value->isUnset())
            return true;
    }
    return false;
}

QCoro::Task<std::shared_ptr<RecordDataSource>> RecordDataSource::resortList(std::optional<SortParameters> parameters)
{
    // Taken before the wait so that the source outlives it even if the caller drops its pointer.
    // It needs a source owned by a shared_ptr, which the `create` functions give.
    std::shared_ptr<RecordDataSource> self = shared_from_this();
    co_await m_sortBehaviour.sort(std::move(parameters));
    co_return self;
}

void RecordDataSource::sortRowsBy(const SortParameters &parameters)
{
    // Rows already in that order stay where they are: a shared page is not copied for them.
    const std::optional<std::vector<std::size_t>> order = sortedOrder(columnNames(), m_recordSet->rows(), parameters);
    // Ascending positions mean nothing moves: {0, 1, 2} is left alone, {1, 0, 2} is applied. The
    // order was computed before the possible copy and still fits, because copying keeps the rows'
    // sequence.
    if (order && !std::is_sorted(order->begin(), order->end()))
        reorderRows(*ownRecordSet().mutable_rows(), *order);
}

const miravolt_api::AnyValue *RecordDataSource::cell(int row, const std::string &column, int columnGroup) const
{
    // Null means that the column or the row doesn't exist. A row too short for an existing column
    // gives the shared unknown value instead, so the two cases can be told apart.
    const int position = positionOf(column, columnGroup);
    if (position < 0 || row < 0 || row >= count())
        return nullptr;
    const int index = m_recordSet->columns(position).index();
    const miravolt_api::RecordRow &cells = m_recordSet->rows(row);
    if (index < 0 || index >= cells.columns_size())
        return &unknownCell();
    return &cells.columns(index);
}

std::optional<std::int64_t> RecordDataSource::cellInteger(int row, std::string_view alias) const
{
    // Looks in group 0 only. Unlike `cell`, a row too short for the column gives none, as does a
    // value of a kind not listed below.
    const int position = positionOf(alias, 0);
    if (position < 0 || row < 0 || row >= count())
        return std::nullopt;
    const int index = m_recordSet->columns(position).index();
    const miravolt_api::RecordRow &cells = m_recordSet->rows(row);
    if (index < 0 || index >= cells.columns_size())
        return std::nullopt;
    const AnyValue &cell = cells.columns(index);
    switch (cell.AnyvalueOneof_case()) {
    case AnyValue::kInt32Value: return cell.int32value();
    case AnyValue::kNInt32Value: return cell.nint32value().value();
    case AnyValue::kInt64Value: return cell.int64value();
    case AnyValue::kNInt64Value: return cell.nint64value().value();
    // Text counts if the whole of it is a decimal integer: "42" gives 42, "4x" gives none.
    case AnyValue::kStringValue: {
        bool ok = false;
        const qlonglong id = QString::fromStdString(cell.stringvalue()).toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(id) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

bool RecordDataSource::hideDetailsWhenContractorNotPermitted(int row, miravolt_api::ObjectType objectType,
                                                             std::string_view columnName) const
{
    // The answer is false in one case only: the user is a contractor, the API isn't older than the
    // version below, the object is an Action, the column is one of `redactedColumns`, and neither
    // ID of the row is the user's. Each early return settles one of these conditions.
    if (!api::isUserContractor())
        return true;
    if (api::olderThanApiVersion("4.2.1"))
        return true;
    const std::optional<std::int64_t> contractor = cellInteger(row, "__ContractorID");
    const std::optional<std::int64_t> subContractor = cellInteger(row, "__SubContractorID");
    if (objectType != miravolt_api::ObjectType_Action)
        return true;
    const std::vector<std::string> &redacted = redactedColumns();
    if (std::find(redacted.begin(), redacted.end(), columnName) == redacted.end())
        return true;
    const std::int64_t user = api::userContractorId();
    // An empty optional never equals a number, so a missing or unreadable ID counts as no match.
    // With contractor 7 and no subcontractor, user 7 gets true and user 9 false.
    return contractor == user || subContractor == user;
}

} // namespace lists
