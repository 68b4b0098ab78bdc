/*
 * Holds the paging arithmetic and row rules of the list as plain functions without state. The
 * filtered row indexes are cut into pages, and the counts worked out for the footer then feed the
 * row text, the Next step and the decision to load more. Total pages come from the server's count
 * where that is used, while loaded pages come from the rows at hand, so the two can differ. The
 * second key is looked up apart from this, from a row's cells and the query.
 */
#include "lists/wide_list_rules.h"

#include "lists/record_data_source.h"
#include "meta/keys/object_key.h"
#include "meta/values/value.h"
#include "query/context_query.h"

#include <algorithm>

namespace lists {

namespace {

// Rounds up: 250 rows give (250 + 99) / 100 = 3 pages, 100 rows give 1, and zero or fewer give 0.
int pagesFor(int rows)
{
    return rows <= 0 ? 0 : (rows + wideRowsPerPage - 1) / wideRowsPerPage;
}

// The formatted text of a set cell; none for a missing column or an unset value.
std::optional<std::string> cellText(const RecordDataSource &source, int row, std::string_view alias)
{
    const std::optional<DisplayFieldState> field = source.get(row, alias);
    if (!field || !field->value || field->value->isUnset())
        return std::nullopt;
    std::string text = field->value->formattedValue();
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace

std::vector<int> rowsOfPage(const std::vector<int> &rowIndexes, int page)
{
    // Page 3 of 250 entries starts at 200 and ends at 250. A page below 1 is taken as page 1, and
    // one past the end gives an empty list.
    const std::size_t first = std::size_t(std::max(page - 1, 0)) * wideRowsPerPage;
    if (first >= rowIndexes.size())
        return {};
    const std::size_t end = std::min(rowIndexes.size(), first + wideRowsPerPage);
    return {rowIndexes.begin() + std::ptrdiff_t(first), rowIndexes.begin() + std::ptrdiff_t(end)};
}

FooterCounts footerCounts(int page, int loadedRows, int recordSetRows, int serverCount, bool api434OrNewer,
                          bool paginating)
{
    FooterCounts counts;
    counts.totalRows = api434OrNewer ? serverCount : recordSetRows;
    // Page 3 with 250 loaded rows shows rows 201 to 250: the first is 300 - 99, the last is cut at
    // the loaded rows.
    counts.firstRow = page * wideRowsPerPage - (wideRowsPerPage - 1);
    counts.lastRow = std::min(page * wideRowsPerPage, loadedRows);
    counts.displayedPageCount = pagesFor(counts.totalRows);
    counts.loadedPageCount = pagesFor(loadedRows);
    counts.hasPrevious = page > 1;
    counts.hasNext = !paginating && page < counts.displayedPageCount;
    return counts;
}

QString rowsText(const FooterCounts &counts)
{
    return QStringLiteral("Rows %1\u2013%2 of %3").arg(counts.firstRow).arg(counts.lastRow).arg(counts.totalRows);
}

int pageAfterNext(int page, const FooterCounts &counts)
{
    return std::min(page + 1, counts.displayedPageCount);
}

bool nextLoadsMore(int newPage, const FooterCounts &counts)
{
    // True already on the last loaded page, not just past it: with 3 loaded pages, stepping to
    // page 3 asks for more rows ahead of need.
    return newPage >= counts.loadedPageCount;
}

std::string datasetKey(int page, const std::optional<SortParameters> &parameters)
{
    return std::to_string(page) + "," + (parameters ? parameters->sortKey() : std::string());
}

bool loadMoreAllowed(bool api434OrNewer, bool offline, bool paginating, int recordSetRows, int serverCount)
{
    return api434OrNewer && !offline && !paginating && recordSetRows < serverCount;
}

std::optional<miravolt_api::ObjectKey> wideRowSecondKey(const RecordDataSource &source, int row,
                                                        const query::ContextQuery &query, bool api4121OrNewer)
{
    using miravolt_api::ObjectType;
    // Each later match overwrites an earlier one, so the order of the blocks is the precedence:
    // the query's parameter key wins over inspection, forecast, defect and cyclic action. A cell
    // without text or without a usable key leaves the earlier result standing.
    std::optional<miravolt_api::ObjectKey> second;
    const auto keyOf = [](ObjectType type, const std::optional<std::string> &text) {
        return text ? meta::objectKeyFromString(type, *text) : std::nullopt;
    };
    const std::optional<DisplayFieldState> id = source.get(row, "ID");
    const bool idSet = id && id->value && !id->value->isUnset();
    if (const auto cyclic = cellText(source, row, "__CyclicAssetID"); cyclic && idSet)
        if (const auto key = keyOf(miravolt_api::ObjectType_CyclicAction, cyclic))
            second = key;
    if (api4121OrNewer)
        if (const auto key = keyOf(miravolt_api::ObjectType_Defect, cellText(source, row, "DefectID")))
            second = key;
    if (const auto key = keyOf(miravolt_api::ObjectType_FleetForecast, cellText(source, row, "FleetForecastLogBookId")))
        second = key;
    if (const auto key = keyOf(miravolt_api::ObjectType_AssetInspection, cellText(source, row, "InspectionID")))
        second = key;
    if (source.objectType() == miravolt_api::ObjectType_ValuationTransaction && query.parameterObjectKey())
        second = *query.parameterObjectKey();
    return second;
}

} // namespace lists
