/*
 * Turns a server extension's hook name into the snake-case form used in command ids, and makes its
 * look-up field command by forwarding to lookUpFieldCommandFor. Letters are handled as plain
 * ASCII, so accented ones are neither lowered nor cut at.
 */
#include "commands/extension_rows.h"

#include "commands/field_menu_commands.h"

#include "miravolt_software/api_v4/extension.pb.h"

#include <string_view>
#include <vector>

namespace commands {

namespace {

bool isSeparator(char c)
{
    return std::string_view(" ./_\\-").find(c) != std::string_view::npos;
}

bool isCapital(char c)
{
    return c >= 'A' && c <= 'Z';
}

char lowered(char c)
{
    return isCapital(c) ? char(c - 'A' + 'a') : c;
}

bool inCapitalsOnly(const std::string &name)
{
    for (const char c : name)
        if (c >= 'a' && c <= 'z')
            return false;
    return true;
}

} // namespace

std::string hookNameInSnakeCase(const std::string &hookName)
{
    // Decided once for the whole name: a single lower-case letter makes every capital start a
    // word.
    const bool capitals = inCapitalsOnly(hookName);
    std::vector<std::string> words;
    std::string word;
    const auto endWord = [&] {
        // Skips empty words: in "Send Report" both the blank and the "R" end a word, yet only one
        // "_" results.
        if (!word.empty())
            words.push_back(std::move(word));
        word.clear();
    };
    for (const char c : hookName) {
        if (isSeparator(c)) {
            endWord();
            continue;
        }
        if (!capitals && isCapital(c))
            endWord();
        word += lowered(c);
    }
    endWord();
    std::string joined;
    for (const std::string &w : words)
        joined += (joined.empty() ? "" : "_") + w;
    return joined;
}

FieldCommand lookUpFieldCommand(const miravolt_api::ExtensionConfiguration &extension)
{
    return lookUpFieldCommandFor(extension);
}

} // namespace commands
