#pragma once

namespace app {

// The list-field dialogs of the saved-filter commands: the field chooser over the builder's
// controller between "Cancel" and "Ok", which closes the dialog only once the fields are saved;
// and the filter's list that opens again after its own fields are set.
void installViewFieldsDialog();

} // namespace app
