/*
 * Turns object type numbers into readable names by way of the protobuf enumeration names. The
 * plain form cuts off the prefix; the snake and sentence forms then split the rest into words,
 * lower them and join them again. The label keeps the full name and falls back to the number, so
 * it is never empty.
 */
#include "meta/metadata/object_type_names.h"

#include <google/protobuf/descriptor.h>

#include <cctype>
#include <vector>

namespace meta {

namespace {

constexpr std::size_t prefixLength = 11; // "ObjectType_"

bool isSeparator(char c)
{
    return c == ' ' || c == '.' || c == '/' || c == '_' || c == '\\' || c == '-';
}

bool isUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool isLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }

// A word ends before an upper-case letter (unless the whole name is upper case) and at the
// separators, which are dropped.
std::vector<std::string> words(std::string_view name)
{
    // Any lower-case letter clears this; digits and separators do not. "ABC" thus stays one word,
    // while "AssetID" splits into "Asset", "I" and "D".
    bool allUpper = true;
    for (char c : name)
        if (isLower(c))
            allUpper = false;
    std::vector<std::string> out;
    std::string current;
    for (char c : name) {
        if (isSeparator(c)) {
            if (!current.empty())
                out.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next word
            // starts.
            current.clear();
            continue;
        }
        if (!allUpper && isUpper(c) && !current.empty()) {
            out.push_back(std::move(current));
            current.clear();
        }
        // An upper-case letter that ended the previous word becomes the first letter of the new
        // one.
        current += c;
    }
    if (!current.empty())
        out.push_back(std::move(current));
    return out;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string objectTypeName(miravolt_api::ObjectType type, ObjectTypeNameOptions options)
{
    const std::string &full = miravolt_api::ObjectType_Name(type);
    // Protobuf gives an empty name for an unknown number. The length test turns that into an empty
    // result and keeps substr within range.
    const std::string name = full.size() > prefixLength ? full.substr(prefixLength) : std::string();
    if (!options.snakeCase && !options.sentenceCase)
        return name;
    std::string out;
    for (const std::string &word : words(name)) {
        if (!out.empty())
            out += options.snakeCase ? "_" : " ";
        out += lower(word);
    }
    // Sentence case raises just the first letter of the joined text: "AssetType" becomes "asset
    // type", then "Asset type".
    if (!options.snakeCase && !out.empty())
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::string objectTypeLabel(miravolt_api::ObjectType type)
{
    const std::string &name = miravolt_api::ObjectType_Name(type);
    return name.empty() ? std::to_string(static_cast<int>(type)) : name;
}

} // namespace meta
