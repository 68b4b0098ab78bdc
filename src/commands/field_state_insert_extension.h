#pragma once

// The insert callbacks of field states: an editor that shows a field in its own way (the rich
// e-mail body editor) registers one for the field's state, and Insert Field then hands the merge
// text to it instead of writing the field. Process-wide, on the UI thread.

#include <functional>
#include <string>
#include <vector>

namespace meta {
class FieldState;
}

namespace commands {

class FieldStateInsertExtension {
public:
    using Callback = std::function<void(const std::string &mergeText)>;

    // Registers `callback` for `state`; the answer removes it again.
    static int add(const meta::FieldState &state, Callback callback);
    static void remove(int registration);
    // Removes every callback registered for `state`: closing one editor of a field stops all.
    static void clear(const meta::FieldState &state);
    // The callbacks registered for `state`, in the order they were registered.
    static std::vector<Callback> insertFieldCallbacks(const meta::FieldState &state);
};

} // namespace commands
