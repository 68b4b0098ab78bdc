#pragma once

// Markers that pages provide (meta::provide) to the views inside them, so that a list knows
// where it stands without seeing the pages' libraries.

namespace lists {

// Provided by an object page: the list is a related list of one object.
struct ObjectPageMarker {};
// Provided by the object list page.
struct ObjectListPageMarker {};
// Provided by the filter builder page.
struct FilterBuilderPageMarker {};

} // namespace lists
