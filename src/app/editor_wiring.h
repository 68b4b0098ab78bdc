#pragma once

namespace app {

// The two-pane editors in the running client: the object list editor pages of the routes
// (the contractors editor's "ContractorListPicker"; other hosted lists keep the factory in
// force), the object hierarchy editors with their controllers, and the contractor page's views
// "Sub Contractors" and "Action Categories". Runs after installPages.
void installEditors();

} // namespace app
