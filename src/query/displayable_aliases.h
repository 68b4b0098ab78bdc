#pragma once

// Which columns of a server record set a user is shown: lists show them, and exports of a
// list's rows write only them.

#include <string_view>

namespace query {

// The aliases no list shows: "GeographyData", "MapStyle" and the other geometry, icon and
// fleet-forecast columns (21 names, compared exactly).
bool aliasIsHiddenField(std::string_view alias);
// False for "ID" and every alias beginning with "__".
bool aliasIsNotMetadata(std::string_view alias);
bool fieldCanBeDisplayed(std::string_view alias);

} // namespace query
