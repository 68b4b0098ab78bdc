// The asset type's "Security" tab in a test window over a fake record controller whose form
// holds "securityPermissions", a user hierarchy the test caches or loads, and a permission
// description the test answers: the two tables with their stored permissions, a chosen cell
// written back into the field, the cells unavailable before the description, the user filter,
// the shared hierarchy rebuilding a second page, and the line shown without the field. The
// tables' placing, headers and row colours, the plain table, and "Refresh" reading the field again.
#include "admin/security/security_page.h"
#include "admin/security/security_page_state.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/field.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_meta_data.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/object_field_accessor.h"
#include "meta/runtime/async.h"
#include "lists/row_colors.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/values/object_value.h"
#include "support/fake_record_controller.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

namespace security_page_gui_test {

using namespace miravolt_api;

// Builds the form field for the permission list. Its path has to equal the key under which
// assetType stores the value, or the form item and the record would speak of different fields.
meta::Field securityField()
{
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = "securityPermissions", .caption = "Security permissions"},
        ObjectType_AssetType);
    auto data = std::make_shared<const meta::AttrData>("AssetType", "securityPermissions");
    return meta::Field(std::make_shared<const meta::FormAttribute>(data, "asset_type_view", std::move(attribute),
                                                                   meta::FormAttributeOptions()),
                       {}, nullptr);
}

// Makes one entry as the record stores it. A permission of zero, Permission_NotSet, is left unset
// in the message and reads back as 0. The type id 7 is the one open() gives the page.
SecurityPermission stored(const std::string &name, bool group, Permission assets, Permission actions)
{
    SecurityPermission e;
    e.mutable_typeid_()->set_value(7);
    e.set_isgroup(group);
    e.mutable_username()->set_value(name);
    if (assets)
        e.set_assetspermission(assets);
    if (actions)
        e.set_actionspermission(actions);
    return e;
}

std::shared_ptr<testing_support::FakeRecordController> assetType(bool withField = true)
{
    // Three cases in one list: Olga is in the hierarchy under the inactive users, Anna is an
    // active user, and Gone Person is not in it at all. Of these just Anna has a row, yet the
    // other two must survive a write.
    SecurityPermissionList list;
    *list.add_items() = stored("Olga Inactive", false, Permission_Edit, Permission_Edit);
    *list.add_items() = stored("Anna Berg", false, Permission_ReadOnly, Permission_NotSet);
    *list.add_items() = stored("Gone Person", false, Permission_NoAccess, Permission_NoAccess);
    const meta::ValuePtr value = meta::ObjectValue::of<SecurityPermissionList>(std::make_shared<SecurityPermissionList>(list));
    auto controller = testing_support::FakeRecordController::withFields({{"securityPermissions", value}});
    // Given an empty list even when the field is left out, so the bare form is a form without
    // items. The record itself still holds the value in that case.
    controller->items = std::vector<meta::FormFieldData>{};
    if (withField)
        controller->items->push_back({securityField(), "securityPermissions", value});
    return controller;
}

// Builds the tree whose paths decide where a name is shown: children of "/Active User" become user
// rows and children of "/Group" group rows. The headings and the inactive user get no row.
record::Hierarchy userHierarchy()
{
    ObjectHeader root;
    root.set_objectname("Users");
    *root.mutable_objectkey() = *meta::rootObjectKeyForType(ObjectType_User);
    record::HierarchyEntries entries;
    const auto add = [&entries](const std::string &path, const std::string &name) {
        auto header = std::make_shared<ObjectHeader>();
        header->mutable_objectkey()->set_objecttype(ObjectType_User);
        // The same path is the header's key text and the key of the entry in the map, so the two
        // must be given together.
        header->mutable_objectkey()->set_stringvalue(path);
        header->set_objectname(name);
        auto entry = std::make_shared<record::HierarchyEntry>();
        entry->header = header;
        entries.put(path, entry);
    };
    add("/Active User", "Active User");
    add("/Active User/12", "Anna Berg");
    add("/Active User/14", "Bert Cole");
    add("/Active User/15", "Carla Diaz");
    add("/Inactive User", "Inactive User");
    add("/Inactive User/13", "Olga Inactive");
    add("/Group", "Group");
    add("/Group/5", "Fitters");
    // Bears the name of user 12 on purpose: name alone does not identify a row, the group flag has
    // to match too.
    add("/Group/6", "Anna Berg");
    return record::Hierarchy(root, std::move(entries), true);
}

// The description the server would send, in the server's order. Display values are single words
// such as "NoAccess", which the page splits into "No Access".
DescribeEnumerationResult permissions()
{
    DescribeEnumerationResult result;
    Enumeration *e = result.add_enumerations();
    e->set_enumerationtype(EnumerationType_Permission);
    const auto add = [e](int value, const char *tag, const char *display) {
        EnumerationItem *i = e->add_values();
        i->set_value(value);
        i->set_tag(tag);
        i->mutable_displayvalue()->set_value(display);
    };
    // Included so that the test can see it dropped from the choices.
    add(0, "Permission_NotSet", "NotSet");
    add(-1, "Permission_NoAccess", "NoAccess");
    add(1, "Permission_ReadOnly", "ReadOnly");
    add(11, "Permission_Edit", "Edit");
    return result;
}

class SecurityPageGuiTest : public ::testing::Test {
protected:
    SecurityPageGuiTest()
    {
        // The shared hierarchy outlives a page and a test, so it is cleared here. Otherwise a page
        // could find the users of the test before and the load counts would be wrong.
        admin::sharedUserHierarchy().set(std::nullopt);
        window.resize(1000, 420);
        window.show();
    }

    admin::SecurityPageDependencies dependencies()
    {
        admin::SecurityPageDependencies d;
        // The request is noted before the wait, so a test can check it while the page still has no
        // answer. A description completed before the page opens is delivered without waiting.
        d.describeEnumeration = [this](DescribeEnumerationRequest request)
            -> QCoro::Task<meta::Result<DescribeEnumerationResult>> {
            requested.push_back(request.enumerationtypenames(0));
            co_return co_await description;
        };
        // Reads the member at the time of the call, so a test chooses between cached and loaded by
        // filling it before open().
        d.cachedUserHierarchy = [this] { return cached; };
        // Counts on entry, before the wait, so loads tells how many were started and not how many
        // ended. The hierarchy goes into cached afterwards, where the lambda above finds it.
        d.loadUserHierarchy = [this]() -> QCoro::Task<std::optional<record::Hierarchy>> {
            ++loads;
            co_await loaded;
            cached = userHierarchy();
            co_return cached;
        };
        return d;
    }

    admin::SecurityPage *open(std::shared_ptr<testing_support::FakeRecordController> c)
    {
        // The window is the parent and owns the page; a test may still delete it earlier, which
        // also takes it off the window.
        auto *page = new admin::SecurityPage(c, 7, dependencies(), &window);
        page->resize(window.size());
        page->show();
        // Lets the page's first tasks run up to their waits, so tests can look at it straight
        // after open().
        testing_support::processPendingEvents();
        return page;
    }

    // The names in the order of the rows on screen, taken from column 0. After filtering, the
    // hidden names are absent from the result.
    static QStringList names(admin::SecurityDataGridView *view)
    {
        QStringList out;
        for (int r = 0; r < view->table()->rowCount(); ++r)
            out << view->table()->item(r, 0)->text();
        return out;
    }
    // Null when the cell holds no combo box. Column 1 is "Assets" and column 2 "Actions"; the row
    // is the row on screen.
    static QComboBox *cell(admin::SecurityDataGridView *view, int row, int column)
    {
        return qobject_cast<QComboBox *>(view->table()->cellWidget(row, column));
    }
    // Reads the list from the record behind the fixture's controller, not from the tables, so it
    // proves that a choice was written back. Unset permissions come out as 0.
    std::vector<std::tuple<std::string, bool, int, int>> field() const
    {
        std::vector<std::tuple<std::string, bool, int, int>> out;
        for (const auto &e : meta::ObjectFieldAccessor<SecurityPermissionList>(controller, "securityPermissions").value()->items())
            out.emplace_back(e.username().value(), e.isgroup(), e.assetspermission(), e.actionspermission());
        return out;
    }

    meta::InMemoryPreferenceStore preferences;
    // Refers to preferences, so it has to be declared after it. The same holds for the feed and
    // the controller below.
    meta::ScopedSettingsStore settings{preferences};
    std::shared_ptr<testing_support::FakeRecordController> controller = assetType();
    testing_support::ScopedRecordStateFeed feed{controller};
    // Both completions start open: the page waits on them until the test completes them, which
    // makes each stage of its loading visible.
    meta::Completion<meta::Result<DescribeEnumerationResult>> description;
    meta::Completion<void> loaded;
    std::optional<record::Hierarchy> cached;
    std::vector<std::string> requested;
    int loads = 0;
    // Declared last and so destroyed first. Its pages go with it while the controller, the
    // completions and the other members their callbacks use still exist.
    QWidget window;
};

TEST_F(SecurityPageGuiTest, ShowsUsersAndGroupsWithStoredPermissionsAndWritesAChoiceBack)
{
    admin::SecurityPage *page = open(controller);
    // Opening starts the hierarchy and the description side by side: both have been asked for and
    // neither has answered.
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(requested, std::vector<std::string>{"EnumerationType_Permission"});
    EXPECT_TRUE(names(page->users()).isEmpty()) << "no rows before the hierarchy";

    loaded.complete();
    testing_support::processPendingEvents();
    // Bert and Carla have no stored entry and are listed all the same, since rows come from the
    // hierarchy. Olga has an entry but is inactive.
    EXPECT_EQ(names(page->users()), (QStringList{"Anna Berg", "Bert Cole", "Carla Diaz"}));
    EXPECT_EQ(names(page->groups()), (QStringList{"Fitters", "Anna Berg"}));
    ASSERT_TRUE(cell(page->users(), 0, 1));
    EXPECT_FALSE(cell(page->users(), 0, 1)->isEnabled()) << "unavailable before the description";

    description.complete(meta::Result<DescribeEnumerationResult>::success(permissions()));
    testing_support::processPendingEvents();
    // Looked up again after the events, because a rebuilt table would have replaced the box found
    // above.
    QComboBox *annaAssets = cell(page->users(), 0, 1);
    ASSERT_TRUE(annaAssets->isEnabled());
    QStringList offered;
    for (int i = 0; i < annaAssets->count(); ++i)
        offered << annaAssets->itemText(i);
    // Four values came in and four are offered: Permission_NotSet was taken out and "<Empty>" put
    // in front.
    EXPECT_EQ(offered, (QStringList{"<Empty>", "No Access", "Read Only", "Edit"}));
    EXPECT_EQ(annaAssets->currentText(), "Read Only");
    EXPECT_EQ(cell(page->users(), 0, 2)->currentText(), "") << "Permission_NotSet shows nothing";
    EXPECT_EQ(page->users()->table()->horizontalHeaderItem(1)->text(), "Assets");
    EXPECT_EQ(page->users()->table()->columnWidth(2), 150);
    EXPECT_EQ(page->users()->table()->rowHeight(0), 30) << "the resizable grid is on by default";
    testing_support::saveScreenshot(&window, QStringLiteral("security_page"));

    // Bert's "Assets" to Edit: an entry is appended, the others stay in their places.
    QComboBox *bertAssets = cell(page->users(), 1, 1);
    // Setting the index in code does not emit activated, which Qt keeps for a user's choice, so
    // the signal is sent by hand. Index 3 is "Edit" in the list checked above.
    bertAssets->setCurrentIndex(3);
    Q_EMIT bertAssets->activated(3);
    testing_support::processPendingEvents();
    using S = std::vector<std::tuple<std::string, bool, int, int>>;
    // Bert's new entry has 11 for the chosen "Edit" and 0 for the actions nobody set. Olga and
    // Gone Person, who have no row, keep both their values.
    EXPECT_EQ(field(), (S{{"Olga Inactive", false, 11, 11}, {"Anna Berg", false, 1, 0}, {"Gone Person", false, -1, -1},
                          {"Bert Cole", false, 11, 0}}));
    EXPECT_EQ(cell(page->users(), 1, 1)->currentText(), "Edit");
}

TEST_F(SecurityPageGuiTest, UserFilterNarrowsOnlyTheUsersAndCancelShowsThemAll)
{
    // Filled before the page opens, so the page takes this one and the loader is not called.
    cached = userHierarchy();
    admin::SecurityPage *page = open(controller);
    EXPECT_EQ(loads, 0) << "a cached hierarchy is not loaded again";
    ASSERT_EQ(names(page->users()).size(), 3);

    page->state()->toggleSearch(false);
    testing_support::processPendingEvents();
    ASSERT_TRUE(page->users()->filterBox()->isVisible());
    // Matches "Anna Berg" and "Bert Cole" without regard to case, but not "Carla Diaz".
    QTest::keyClicks(page->users()->filterBox(), "ber");
    testing_support::processPendingEvents();
    EXPECT_EQ(names(page->users()), (QStringList{"Anna Berg", "Bert Cole"}));
    // "Fitters" does not contain the typed text, so two rows here show that the groups were not
    // filtered.
    EXPECT_EQ(names(page->groups()).size(), 2);
    // The second toggle hides the search and clears its text, which brings Carla back.
    page->state()->toggleSearch(false);
    testing_support::processPendingEvents();
    EXPECT_EQ(names(page->users()).size(), 3);
    EXPECT_TRUE(page->users()->filterBox()->text().isEmpty());
}

TEST_F(SecurityPageGuiTest, TablesSitSideBySideInTheirLookAndRefreshReadsTheFieldAgain)
{
    cached = userHierarchy();
    // Completed before the page opens, so the cells are ready after the first round of events.
    description.complete(meta::Result<DescribeEnumerationResult>::success(permissions()));
    admin::SecurityPage *page = open(controller);
    ASSERT_EQ(names(page->users()).size(), 3);

    // Users on the left, groups on the right, 10 apart.
    const QRect users(page->users()->mapTo(page, QPoint(0, 0)), page->users()->size());
    const QRect groups(page->groups()->mapTo(page, QPoint(0, 0)), page->groups()->size());
    // QRect::right() is the last pixel inside, hence the extra 1. A table from 0 with width 495
    // ends at 494; a neighbour starting at 505 gives 505 - 494 - 1 = 10.
    EXPECT_EQ(groups.left() - users.right() - 1, 10);
    EXPECT_EQ(users.top(), groups.top());
    for (const auto &[view, caption] : {std::pair{page->users(), QString("User")}, std::pair{page->groups(), QString("Group")}}) {
        EXPECT_EQ(view->table()->horizontalHeaderItem(0)->text(), caption);
        const auto buttons = view->findChildren<QWidget *>();
        EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [&caption](QWidget *w) {
            return w->isVisible() && w->toolTip() == "Filter " + caption;
        })) << caption.toStdString();
        EXPECT_EQ(view->table()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Interactive);
        EXPECT_EQ(view->table()->columnWidth(1), 150);
    }
    // Even rows in the muted table-row colour, odd rows plain.
    QTableWidget *table = page->users()->table();
    EXPECT_EQ(table->item(0, 0)->background().color(), lists::makeRowColor(ObjectType_None, 0));
    EXPECT_EQ(table->item(1, 0)->background().color(), lists::makeRowColor(ObjectType_None, 1));
    // Keeps the two checks above honest: they would also pass if makeRowColor gave both rows the
    // same colour.
    EXPECT_NE(table->item(0, 0)->background().color(), table->item(1, 0)->background().color());

    // "Refresh" reloads the record and reads the field again: Bert's entry stored meanwhile shows.
    SecurityPermissionList list;
    *list.add_items() = stored("Bert Cole", false, Permission_Edit, Permission_NoAccess);
    const meta::ValuePtr value = meta::ObjectValue::of<SecurityPermissionList>(std::make_shared<SecurityPermissionList>(list));
    const auto next = testing_support::FakeRecordController::withFields({{"securityPermissions", value}});
    // The state and the form item hold the value separately, so both are replaced. The second
    // controller serves just to build the new state.
    controller->state = next->state;
    controller->items = std::vector<meta::FormFieldData>{{securityField(), "securityPermissions", value}};
    const auto tapped = page->findChildren<QWidget *>();
    const auto refresh = std::find_if(tapped.begin(), tapped.end(), [](QWidget *w) { return w->toolTip() == "Refresh"; });
    // Stops the test before the iterator is dereferenced when no widget has that tooltip.
    ASSERT_NE(refresh, tapped.end());
    QTest::mouseClick(*refresh, Qt::LeftButton);
    testing_support::processPendingEvents();
    EXPECT_EQ(controller->refreshes, 1);
    EXPECT_EQ(cell(page->users(), 1, 1)->currentText(), "Edit");
    EXPECT_EQ(cell(page->users(), 1, 2)->currentText(), "No Access");
    EXPECT_EQ(cell(page->users(), 0, 1)->currentText(), "") << "Anna's entry is gone from the record";
    delete page;

    // Without the resizable grid at creation the plain table: fixed permission columns.
    testing_support::runTask(
        meta::setSetting.dispatch(meta::ISettingPtr(meta::showResizableColumnsDatatable()->update(false))).wait());
    page = open(controller);
    EXPECT_EQ(page->users()->table()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
    EXPECT_EQ(page->users()->table()->columnWidth(2), 150);
}

TEST_F(SecurityPageGuiTest, TheSharedHierarchyRebuildsEveryOpenPage)
{
    admin::SecurityPage *first = open(controller);
    admin::SecurityPage *second = open(controller);
    // Neither page found a hierarchy when it opened, so each started a load of its own. The single
    // completion below releases both.
    EXPECT_EQ(loads, 2);
    loaded.complete();
    testing_support::processPendingEvents();
    EXPECT_EQ(names(first->users()).size(), 3);
    EXPECT_EQ(names(second->users()).size(), 3);
    delete second;
    EXPECT_TRUE(admin::sharedUserHierarchy().value()) << "the hierarchy survives the page";
}

TEST_F(SecurityPageGuiTest, WithoutTheFieldALineSaysItIsMissing)
{
    auto bare = assetType(false);
    // The fixture's feed belongs to its own controller, so this record needs one for itself.
    testing_support::ScopedRecordStateFeed bareFeed{bare};
    // With the hierarchy at hand, the absent field is what the page has to report.
    cached = userHierarchy();
    admin::SecurityPage *page = open(bare);
    const auto labels = page->findChildren<QLabel *>();
    // Asks for a visible label, since a hidden one with the same text would prove nothing.
    const bool shown = std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
        return l->isVisible() && l->text().contains("securityPermissions");
    });
    EXPECT_TRUE(shown);
}

} // namespace security_page_gui_test
