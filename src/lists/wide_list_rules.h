#pragma once

// The rules of the wide (desktop) list, free of widgets: client pages of 100 rows over the
// rows that pass the text filter, the footer's counts and buttons, the dataset key, the
// second key of a row, and when the next server page may be fetched.

#include "lists/sort_parameters.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace query {
class ContextQuery;
}

namespace lists {

class RecordDataSource;

inline constexpr int wideRowsPerPage = 100;

// The entries of `rowIndexes` on `page` (from 1): at most 100, after the first (page − 1) × 100.
std::vector<int> rowsOfPage(const std::vector<int> &rowIndexes, int page);

struct FooterCounts {
    int firstRow = 0;
    int lastRow = 0;
    int totalRows = 0;
    int displayedPageCount = 0;
    int loadedPageCount = 0;
    bool hasPrevious = false;
    bool hasNext = false;
};

// `loadedRows`: the rows passing the filter; `recordSetRows` and `serverCount`: the rows loaded
// and the server's count of matching rows. From API 4.3.4 the total is the server's count, else
// the rows loaded. No next page while a server page loads.
FooterCounts footerCounts(int page, int loadedRows, int recordSetRows, int serverCount, bool api434OrNewer,
                          bool paginating);
// "Rows 1–100 of 250" (an en dash).
QString rowsText(const FooterCounts &counts);

// The page after Next: one on, at most the displayed page count; the load-more follows when it
// reaches the loaded pages.
int pageAfterNext(int page, const FooterCounts &counts);
bool nextLoadsMore(int newPage, const FooterCounts &counts);

// The page number, ",", and the sort key ("1,Assets(asc)"; "1," without parameters).
std::string datasetKey(int page, const std::optional<SortParameters> &parameters);

// The next server page may be fetched: API 4.3.4 or newer, online, none loading, and fewer
// rows loaded than the server counts.
bool loadMoreAllowed(bool api434OrNewer, bool offline, bool paginating, int recordSetRows, int serverCount);

// The second key of a row: a cyclic action for "__CyclicAssetID" (with "ID" set), the defect of
// "DefectID" (API 4.1.21 or newer), the fleet forecast of "FleetForecastLogBookId", the asset
// inspection of "InspectionID", and for valuation transactions the query's parameter key.
std::optional<miravolt_api::ObjectKey> wideRowSecondKey(const RecordDataSource &source, int row,
                                                        const query::ContextQuery &query, bool api4121OrNewer);

} // namespace lists
