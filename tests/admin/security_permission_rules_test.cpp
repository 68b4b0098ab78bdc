/*
 * Checks the rules behind the security tables without a window: which choices a cell offers, which
 * rows a hierarchy gives, and what list goes back to the record. A SecurityPermissionTable is
 * given the stored entries with assignStored, then its rows with build, and each accepted choose
 * returns the complete list to write. The table keeps its changes, so a later choose builds on the
 * earlier ones. Rows and entries meet by name and group flag, which is why the sample data has a
 * user and a group both called Anna.
 */
#include "admin/security/security_permission_rules.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <gtest/gtest.h>

#include <tuple>

namespace security_permission_rules_test {

using miravolt_api::Permission;
using miravolt_api::Permission_Edit;
using miravolt_api::Permission_NoAccess;
using miravolt_api::Permission_NotSet;
using miravolt_api::Permission_ReadOnly;
using admin::PermissionColumn;

// Users, groups and headings all get the user object type, so the path in keyText is what tells
// them apart.
record::HeaderPtr header(const std::string &keyText, const std::string &name)
{
    auto h = std::make_shared<miravolt_api::ObjectHeader>();
    h->mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_User);
    h->mutable_objectkey()->set_stringvalue(keyText);
    h->set_objectname(name);
    return h;
}

// Without a display text the wrapper message is not created, so the item has no display value at
// all, which is different from an empty one.
miravolt_api::EnumerationItem item(int value, const std::string &tag, std::optional<std::string> display = {})
{
    miravolt_api::EnumerationItem i;
    i.set_value(value);
    i.set_tag(tag);
    if (display)
        i.mutable_displayvalue()->set_value(*display);
    return i;
}

// Permissions that are Permission_NotSet and an empty type code are left unset, as in a list where
// nobody chose them. Type id 7 is the one the tests pass to build.
miravolt_api::SecurityPermission entry(const std::string &name, bool group, Permission assets, Permission actions,
                                       const std::string &typeCode = {})
{
    miravolt_api::SecurityPermission e;
    e.mutable_typeid_()->set_value(7);
    e.set_isgroup(group);
    e.mutable_username()->set_value(name);
    if (assets != Permission_NotSet)
        e.set_assetspermission(assets);
    if (actions != Permission_NotSet)
        e.set_actionspermission(actions);
    if (!typeCode.empty())
        e.mutable_typecode()->set_value(typeCode);
    return e;
}

std::vector<record::HeaderPtr> hierarchy()
{
    return {header("/", "Users"),
            header("/Active User", "Active User"),
            header("/Active User/12", "Anna"),
            header("/Active User/14", "Bert"),
            header("/Inactive User", "Inactive User"),
            header("/Inactive User/13", "Olga"),
            header("/Group", "Group"),
            header("/Group/5", "Fitters"),
            header("/Group/6", "Anna")};
}

// Flattens a list to name, group flag, assets and actions, in list order, so one comparison covers
// both content and places. An unset permission reads as 0; type id and type code are not included.
std::vector<std::tuple<std::string, bool, int, int>> summary(const miravolt_api::SecurityPermissionList &list)
{
    std::vector<std::tuple<std::string, bool, int, int>> out;
    for (const auto &e : list.items())
        out.emplace_back(e.username().value(), e.isgroup(), e.assetspermission(), e.actionspermission());
    return out;
}

TEST(SecurityPermissionItems, EmptyFirstThenServerItemsWithoutNotSet)
{
    miravolt_api::Enumeration enumeration;
    *enumeration.add_values() = item(1, "Permission_ReadOnly");
    *enumeration.add_values() = item(0, "Permission_NotSet");
    *enumeration.add_values() = item(-1, "Permission_NoAccess", "NO_ACCESS");
    *enumeration.add_values() = item(11, "Permission_Edit");
    const auto items = admin::permissionItems(enumeration);
    std::vector<std::pair<int, std::string>> got;
    for (const auto &i : items)
        got.emplace_back(i.value(), i.tag());
    // "<Empty>" carries -100, a value none of the other items has. The rest keep the order they
    // came in, with the NotSet item between them gone.
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{
                       {-100, "<Empty>"}, {1, "Permission_ReadOnly"}, {-1, "Permission_NoAccess"}, {11, "Permission_Edit"}}));
    // Without an enumeration "<Empty>" is still offered.
    EXPECT_EQ(admin::permissionItems(std::nullopt).size(), 1u);
    // A cell holding Permission_NotSet matches no item, so it shows nothing.
    EXPECT_FALSE(admin::permissionItemIndex(items, Permission_NotSet));
    // The index counts "<Empty>" as 0, so ReadOnly is 1, NoAccess 2 and Edit 3.
    EXPECT_EQ(admin::permissionItemIndex(items, Permission_Edit), 3u);
}

TEST(SecurityPermissionItems, DisplayValuesAndTags)
{
    // With no display text the tag is used: the underscore becomes a space and "ReadOnly" is split
    // at its capital. In the next two lines the display text wins over the tag "x", and capitals
    // with an underscore are turned into words.
    EXPECT_EQ(admin::permissionDisplayValue(item(1, "Permission_ReadOnly")), "Permission Read Only");
    EXPECT_EQ(admin::permissionDisplayValue(item(1, "x", "ReadOnly")), "Read Only");
    EXPECT_EQ(admin::permissionDisplayValue(item(-1, "x", "NO_ACCESS")), "No Access");
    EXPECT_EQ(admin::permissionDisplayValue(admin::permissionItems(std::nullopt).front()), "<Empty>");
    EXPECT_EQ(admin::permissionFromTag("Permission_Edit"), Permission_Edit);
    // An unknown tag counts as not set, which is what makes such a choice clear a cell later on.
    EXPECT_EQ(admin::permissionFromTag("Permission_Bogus"), Permission_NotSet);
}

TEST(SecurityPermissionTable, RowsFromHierarchyEntries)
{
    admin::SecurityPermissionTable table;
    table.build(hierarchy(), 7);
    // Nine headers give four rows: the root, the three headings and inactive Olga get none.
    ASSERT_EQ(table.userRows().size(), 2u);
    ASSERT_EQ(table.groupRows().size(), 2u);
    EXPECT_EQ(table.userRows()[0].username(), "Anna");
    EXPECT_EQ(table.userRows()[1].username(), "Bert");
    EXPECT_FALSE(table.userRows()[0].permission->isgroup());
    EXPECT_EQ(table.groupRows()[0].username(), "Fitters");
    EXPECT_TRUE(table.groupRows()[0].permission->isgroup());
    for (const auto &row : table.userRows()) {
        // A row carries the type id from build before anything is stored for it, so an entry made
        // from it is complete.
        EXPECT_EQ(row.permission->typeid_().value(), 7);
        EXPECT_FALSE(row.isStored);
    }
}

TEST(SecurityPermissionTable, StoredEntriesGoOntoRowsOfTheirNameAndKind)
{
    miravolt_api::SecurityPermissionList stored;
    *stored.add_items() = entry("Olga", false, Permission_Edit, Permission_Edit);
    *stored.add_items() = entry("Anna", false, Permission_ReadOnly, Permission_NotSet, "PUMP");
    *stored.add_items() = entry("Gone", false, Permission_NoAccess, Permission_NoAccess);
    admin::SecurityPermissionTable table;
    ASSERT_TRUE(table.assignStored(&stored));
    table.build(hierarchy(), 7);
    const auto &anna = table.userRows()[0];
    EXPECT_TRUE(anna.isStored);
    EXPECT_EQ(anna.permission->assetspermission(), Permission_ReadOnly);
    EXPECT_EQ(anna.permission->actionspermission(), Permission_NotSet);
    EXPECT_EQ(anna.permission->typecode().value(), "PUMP");
    // The group of the same name is a row of its own.
    EXPECT_FALSE(table.groupRows()[1].isStored);
    EXPECT_EQ(table.groupRows()[1].permission->assetspermission(), Permission_NotSet);
    // A field without a list leaves the stored list as it was.
    EXPECT_FALSE(table.assignStored(nullptr));
    // All three entries are kept, also those of Olga and Gone, for whom there is no row.
    EXPECT_EQ(table.storedRows().size(), 3u);
}

TEST(SecurityPermissionTable, WriteBackKeepsUnshownEntriesInPlace)
{
    miravolt_api::SecurityPermissionList stored;
    *stored.add_items() = entry("Olga", false, Permission_Edit, Permission_Edit);
    *stored.add_items() = entry("Anna", false, Permission_ReadOnly, Permission_NotSet);
    *stored.add_items() = entry("Gone", false, Permission_NoAccess, Permission_NoAccess);
    admin::SecurityPermissionTable table;
    table.assignStored(&stored);
    table.build(hierarchy(), 7);
    // Without an enumeration the list holds "<Empty>" alone, so front() is the choice that clears
    // a cell.
    const auto items = admin::permissionItems(std::nullopt);
    const auto edit = item(11, "Permission_Edit");
    // The tag decides, not the value: 99 plays no part, and the tag names no permission.
    const auto bogus = item(99, "Permission_Bogus");

    // Bert had no entry: one is appended with his name and the type id, actions unset.
    auto list = table.choose(false, 1, PermissionColumn::assets, &edit);
    ASSERT_TRUE(list);
    using S = std::vector<std::tuple<std::string, bool, int, int>>;
    // The first argument false means the users and row 1 is Bert. His entry goes to the end, after
    // the entries of Olga and Gone, who have no row.
    EXPECT_EQ(summary(*list), (S{{"Olga", false, 11, 11}, {"Anna", false, 1, 0}, {"Gone", false, -1, -1}, {"Bert", false, 11, 0}}));
    EXPECT_EQ(list->items(3).typeid_().value(), 7);
    EXPECT_FALSE(list->items(3).has_typecode());

    // The group "Anna" gets its own entry; the user "Anna" is untouched.
    list = table.choose(true, 1, PermissionColumn::actions, &edit);
    // Row 1 of the groups is Anna, after Fitters. Bert's entry from the step before is still in
    // the list.
    EXPECT_EQ(summary(*list), (S{{"Olga", false, 11, 11}, {"Anna", false, 1, 0}, {"Gone", false, -1, -1}, {"Bert", false, 11, 0}, {"Anna", true, 0, 11}}));

    // "<Empty>" on Bert removes his entry again; clearing the stored Anna keeps her entry.
    list = table.choose(false, 1, PermissionColumn::assets, &items.front());
    list = table.choose(false, 0, PermissionColumn::assets, &items.front());
    // Both users now have nothing set, but with different results: Bert's entry was added by the
    // table and goes away, while Anna's came from the stored list and stays as 0 and 0.
    EXPECT_EQ(summary(*list), (S{{"Olga", false, 11, 11}, {"Anna", false, 0, 0}, {"Gone", false, -1, -1}, {"Anna", true, 0, 11}}));

    // A tag naming no permission clears the cell; no item changes nothing.
    list = table.choose(true, 1, PermissionColumn::actions, &bogus);
    // The group Anna's entry had been added here as well and actions was its one permission, so
    // clearing that removes it.
    EXPECT_EQ(summary(*list), (S{{"Olga", false, 11, 11}, {"Anna", false, 0, 0}, {"Gone", false, -1, -1}}));
    EXPECT_FALSE(table.choose(true, 1, PermissionColumn::actions, nullptr));
}

TEST(SecurityPermissionTable, RowsSharingANameAreShownButNotEdited)
{
    auto headers = hierarchy();
    // A second active user called Anna. The entries know users by name, so the stored one cannot
    // be told to belong to either row.
    headers.push_back(header("/Active User/20", "Anna"));
    miravolt_api::SecurityPermissionList stored;
    *stored.add_items() = entry("Anna", false, Permission_ReadOnly, Permission_NotSet);
    admin::SecurityPermissionTable table;
    table.assignStored(&stored);
    table.build(headers, 7);
    const auto edit = item(11, "Permission_Edit");
    ASSERT_EQ(table.userRows().size(), 3u);
    EXPECT_TRUE(table.userRows()[0].ambiguous);
    EXPECT_TRUE(table.userRows()[2].ambiguous);
    // Both rows show the one stored entry, the later row as well as the first.
    EXPECT_EQ(table.permission(false, 2, PermissionColumn::assets), Permission_ReadOnly);
    EXPECT_FALSE(table.editable(false, 0));
    // A refused choice returns no list, so there is nothing to write back.
    EXPECT_FALSE(table.choose(false, 0, PermissionColumn::assets, &edit));
    // Editing another row writes the shared entry back unchanged.
    const auto list = table.choose(false, 1, PermissionColumn::assets, &edit);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->items(0).assetspermission(), Permission_ReadOnly);
    // Anna's shared entry and the one just made for Bert; the two rows do not turn into two
    // entries.
    EXPECT_EQ(list->items_size(), 2);
}

TEST(SecurityPermissionTable, FilterNarrowsByNameIgnoringCase)
{
    admin::SecurityPermissionTable table;
    table.build(hierarchy(), 7);
    // The result holds positions in the rows passed in, not names: "ber" is found in "Bert" at 1.
    // An empty text lets all rows through.
    EXPECT_EQ(admin::filterRows(table.userRows(), "ber"), std::vector<std::size_t>{1});
    EXPECT_EQ(admin::filterRows(table.userRows(), ""), (std::vector<std::size_t>{0, 1}));
}

} // namespace security_permission_rules_test
