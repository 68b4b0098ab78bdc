/*
 * Turns headers and a stored permission list into editable user and group rows, and turns edits
 * back into one list. assignStored() comes before build(), which creates fresh rows and merges the
 * stored entries onto them; choose() edits one row and calls writeBack() to fold all rows into the
 * stored list. Name and kind are the only link between a row and a stored entry, so rows sharing a
 * name are locked. Stored entries without a matching row are kept and returned, so editing one
 * cell does not drop them.
 */
#include "admin/security/security_permission_rules.h"

#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace admin {

namespace {

bool isTitleSeparator(char c)
{
    return c == ' ' || c == '.' || c == '/' || c == '_' || c == '\\' || c == '-';
}

bool isCapitalLetter(char c)
{
    // The cast matters: passing a negative char to std::isupper is undefined behaviour, and bytes
    // above 127 can be negative.
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}

std::string lowerSecurityText(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string permissionTitleCase(const std::string &text)
{
    // Text without a lower-case letter is split at separators only: "READ_ONLY" gives "Read Only"
    // instead of one word per letter. In mixed text each capital starts a word, so "HTMLView"
    // gives "H T M L View".
    const bool allCapitals = std::none_of(text.begin(), text.end(),
                                          [](unsigned char c) { return std::islower(c) != 0; });
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (isTitleSeparator(c)) {
            // Leading or repeated separators find the word empty and store nothing. This
            // guarantees that w[0] below has a character to capitalise.
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next word.
            word.clear();
            continue;
        }
        if (!allCapitals && isCapitalLetter(c) && !word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
        word += c;
    }
    if (!word.empty())
        words.push_back(std::move(word));
    std::string out;
    for (auto &w : words) {
        w = lowerSecurityText(w);
        w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
        if (!out.empty())
            out += ' ';
        out += w;
    }
    return out;
}

// Identifies a stored entry: its kind and name.
struct EntryName {
    bool isGroup = false;
    std::string name;
    bool operator==(const EntryName &) const = default;
};

struct EntryNameHash {
    std::size_t operator()(const EntryName &key) const noexcept
    {
        // A user and a group of the same name get different hashes, h * 2 and h * 2 + 1, as they
        // are different keys.
        return std::hash<std::string>{}(key.name) * 2 + (key.isGroup ? 1 : 0);
    }
};

EntryName nameOf(const miravolt_api::SecurityPermission &entry)
{
    return {entry.isgroup(), entry.username().value()};
}

// Copies stored values onto the rows of one kind instead of sharing the stored message, so an edit
// reaches the stored list only through writeBack(). A stored entry goes onto every row of its
// name, even an ambiguous one.
void mergeStored(std::vector<SecurityRow> &rows, const std::vector<SecurityRow> &stored, bool groups)
{
    // The rows of each name, to mark the names two rows share.
    std::unordered_map<std::string, std::vector<std::size_t>> byName;
    byName.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        byName[rows[i].username()].push_back(i);
    for (auto &[name, indexes] : byName) {
        if (indexes.size() > 1)
            for (const std::size_t i : indexes)
                rows[i].ambiguous = true;
    }
    for (const SecurityRow &storedRow : stored) {
        const miravolt_api::SecurityPermission &entry = *storedRow.permission;
        if (entry.isgroup() != groups)
            continue;
        const auto found = byName.find(entry.username().value());
        if (found == byName.end())
            continue;
        for (const std::size_t i : found->second) {
            miravolt_api::SecurityPermission &target = *rows[i].permission;
            // Unset values do not overwrite. If one stored entry of a name sets only assets and a
            // second sets only actions, the row ends up with both; if both set assets, the later
            // one wins.
            if (entry.assetspermission() != miravolt_api::Permission_NotSet)
                target.set_assetspermission(entry.assetspermission());
            if (entry.actionspermission() != miravolt_api::Permission_NotSet)
                target.set_actionspermission(entry.actionspermission());
            if (!entry.typecode().value().empty())
                *target.mutable_typecode() = entry.typecode();
            // Set even when the entry carries no permission. writeBack() relies on it to keep the
            // entry in the list after both cells are cleared.
            rows[i].isStored = true;
        }
    }
}

} // namespace

std::vector<miravolt_api::EnumerationItem> permissionItems(const std::optional<miravolt_api::Enumeration> &enumeration)
{
    std::vector<miravolt_api::EnumerationItem> items;
    miravolt_api::EnumerationItem empty;
    empty.set_value(emptyPermissionValue);
    empty.set_tag(emptyPermissionTag);
    empty.mutable_displayvalue()->set_value(emptyPermissionTag);
    empty.set_hinttext(emptyPermissionTag);
    items.push_back(std::move(empty));
    if (enumeration) {
        for (const auto &item : enumeration->values()) {
            // Clearing is already offered by the first item. Leaving this one out also lets
            // permissionItemIndex() find nothing for an unset cell.
            if (item.tag() != "Permission_NotSet")
                items.push_back(item);
        }
    }
    return items;
}

std::string permissionDisplayValue(const miravolt_api::EnumerationItem &item)
{
    // Returned before title casing, which would split at the capital E and give "< Empty>".
    if (item.has_displayvalue() && item.displayvalue().value() == emptyPermissionTag)
        return emptyPermissionTag;
    return permissionTitleCase(item.has_displayvalue() ? item.displayvalue().value() : item.tag());
}

miravolt_api::Permission permissionFromTag(const std::string &tag)
{
    miravolt_api::Permission permission = miravolt_api::Permission_NotSet;
    if (miravolt_api::Permission_Parse(tag, &permission))
        return permission;
    return miravolt_api::Permission_NotSet;
}

std::optional<std::size_t> permissionItemIndex(const std::vector<miravolt_api::EnumerationItem> &items,
                                               miravolt_api::Permission permission)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].value() == static_cast<int>(permission))
            return i;
    }
    return std::nullopt;
}

bool SecurityPermissionTable::assignStored(const miravolt_api::SecurityPermissionList *list)
{
    if (!list)
        return false;
    // The rows keep showing the former entries until build() merges these.
    m_stored.clear();
    m_stored.reserve(static_cast<std::size_t>(list->items_size()));
    for (const auto &item : list->items())
        m_stored.push_back({std::make_shared<miravolt_api::SecurityPermission>(item), true, false});
    return true;
}

void SecurityPermissionTable::build(const std::vector<record::HeaderPtr> &headers, int typeId)
{
    m_users.clear();
    m_groups.clear();
    for (const record::HeaderPtr &header : headers) {
        if (!header)
            continue;
        const miravolt_api::ObjectKey &key = header->objectkey();
        if (meta::getValidFilterId(key) < 1)
            continue;
        const std::string &text = key.stringvalue();
        // This test is needed for the groups' sake: "Inactive User" does not contain "Active User"
        // with a capital A, so such keys would otherwise fall into the branch for groups.
        if (text.find("Inactive User") != std::string::npos)
            continue;
        auto entry = std::make_shared<miravolt_api::SecurityPermission>();
        entry->mutable_username()->set_value(header->objectname());
        entry->mutable_typeid_()->set_value(typeId);
        if (text.find("Active User") != std::string::npos) {
            m_users.push_back({std::move(entry), false, false});
        } else {
            entry->set_isgroup(true);
            m_groups.push_back({std::move(entry), false, false});
        }
    }
    // Each kind is merged separately, so a user and a group with the same name do not make each
    // other ambiguous.
    mergeStored(m_users, m_stored, false);
    mergeStored(m_groups, m_stored, true);
}

miravolt_api::Permission SecurityPermissionTable::permission(bool groups, std::size_t row, PermissionColumn column) const
{
    const auto &list = rows(groups);
    // A position past the end reads as an unset permission, which the page shows as an empty cell.
    if (row >= list.size())
        return miravolt_api::Permission_NotSet;
    const auto &entry = *list[row].permission;
    return column == PermissionColumn::assets ? entry.assetspermission() : entry.actionspermission();
}

bool SecurityPermissionTable::editable(bool groups, std::size_t row) const
{
    const auto &list = rows(groups);
    return row < list.size() && !list[row].ambiguous;
}

std::optional<miravolt_api::SecurityPermissionList> SecurityPermissionTable::choose(
    bool groups, std::size_t row, PermissionColumn column, const miravolt_api::EnumerationItem *item)
{
    if (!item || !editable(groups, row))
        return std::nullopt;
    // editable() has already checked the range, so the index is valid here.
    auto &entry = *(groups ? m_groups : m_users)[row].permission;
    // Both "<Empty>" and a tag that names no permission become Permission_NotSet, so either one
    // clears the cell.
    const miravolt_api::Permission value =
        item->tag() == emptyPermissionTag ? miravolt_api::Permission_NotSet : permissionFromTag(item->tag());
    if (column == PermissionColumn::assets) {
        if (value == miravolt_api::Permission_NotSet)
            entry.clear_assetspermission();
        else
            entry.set_assetspermission(value);
    } else {
        if (value == miravolt_api::Permission_NotSet)
            entry.clear_actionspermission();
        else
            entry.set_actionspermission(value);
    }
    return writeBack();
}

// Example: with A and B stored, giving new row C a permission appends it at position 2. Clearing C
// again finds it there with nothing to carry and isStored false, so position 2 is dropped and the
// list is A, B once more.
miravolt_api::SecurityPermissionList SecurityPermissionTable::writeBack()
{
    // The first stored row of each name and kind; removed rows leave a gap until the end.
    std::unordered_map<EntryName, std::size_t, EntryNameHash> index;
    index.reserve(m_stored.size());
    for (std::size_t i = 0; i < m_stored.size(); ++i)
        index.try_emplace(nameOf(*m_stored[i].permission), i);
    std::vector<bool> removed(m_stored.size(), false);
    const auto apply = [&](const SecurityRow &row) {
        // A name shared by several rows cannot be matched to one of them, so its stored entry
        // stays untouched.
        if (row.ambiguous)
            return;
        const auto found = index.find(nameOf(*row.permission));
        const bool carries = row.permission->assetspermission() != miravolt_api::Permission_NotSet
            || row.permission->actionspermission() != miravolt_api::Permission_NotSet;
        if (carries || row.isStored) {
            if (found != index.end()) {
                // The row is copied but its permission pointer is shared, so from now on an edit
                // of the row also shows in the stored entry.
                m_stored[found->second] = row;
                removed[found->second] = false;
            } else {
                index.emplace(nameOf(*row.permission), m_stored.size());
                m_stored.push_back(row);
                removed.push_back(false);
            }
        } else if (found != index.end()) {
            removed[found->second] = true;
            // The name is forgotten along with its position, so a later row of that name would be
            // appended instead of written into the gap.
            index.erase(found);
        }
    };
    for (const SecurityRow &row : m_users)
        apply(row);
    for (const SecurityRow &row : m_groups)
        apply(row);
    std::vector<SecurityRow> kept;
    kept.reserve(m_stored.size());
    miravolt_api::SecurityPermissionList list;
    for (std::size_t i = 0; i < m_stored.size(); ++i) {
        if (removed[i])
            continue;
        *list.add_items() = *m_stored[i].permission;
        // The message was copied into the list first, because moving the row empties its
        // permission pointer.
        kept.push_back(std::move(m_stored[i]));
    }
    m_stored = std::move(kept);
    return list;
}

// Answers positions, not copies, so a shown row can be passed straight to choose() or
// permission(). For the names "Admins", "Sales" and "Readers", the text "AD" gives 0 and 2.
std::vector<std::size_t> filterRows(const std::vector<SecurityRow> &rows, const std::string &text)
{
    const std::string needle = lowerSecurityText(text);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (needle.empty() || lowerSecurityText(rows[i].username()).find(needle) != std::string::npos)
            out.push_back(i);
    }
    return out;
}

} // namespace admin
