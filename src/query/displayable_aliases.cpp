/*
 * Decides by name alone whether a record-set column may be shown. One test rejects bookkeeping
 * aliases by their form, the other looks the alias up in a fixed list, and a column is displayable
 * when neither rejects it.
 */
#include "query/displayable_aliases.h"

#include <algorithm>
#include <array>

namespace query {

namespace {

const std::array<std::string_view, 21> hiddenFields = {
    "GeometryData",
    "GeographyData",
    "LocationCoordinates",
    "DefectCompletedMapStyle",
    "DefectMapStyle",
    "InspMapStyle",
    "MapStyle",
    "DisposedIconFile",
    "IconFile",
    "ProposedIconFile",
    "FleetForecastNextLogMeter",
    "FleetForecastNextLogDue",
    "FleetForecastLastEntry",
    "FleetForecastLastEntryDate",
    "FleetForecastFirstEntry",
    "FleetForecastFirstEntryDate",
    "FleetForecastMinLogVal",
    "Forecast StdActionID",
    "FleetForecastMinStdActionID",
    "FleetForecastLogBookId",
    "FleetForecastMinStdActionDescription",
};

} // namespace

bool aliasIsHiddenField(std::string_view alias)
{
    return std::find(hiddenFields.begin(), hiddenFields.end(), alias) != hiddenFields.end();
}

// "AssetID" passes, because "ID" is compared whole, while "__rowid" fails on its prefix.
bool aliasIsNotMetadata(std::string_view alias)
{
    return alias != "ID" && !alias.starts_with("__");
}

bool fieldCanBeDisplayed(std::string_view alias)
{
    return aliasIsNotMetadata(alias) && !aliasIsHiddenField(alias);
}

} // namespace query
