#pragma once

namespace app {

// The icon picker's type drop-down is the record form's drop-down, with its filter box.
void installIconTypeSelector();

} // namespace app
