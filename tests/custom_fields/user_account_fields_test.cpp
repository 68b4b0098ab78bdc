// The fields of user and group records: the permission levels (the valuation level never above
// the asset level), the permission check lists written back whole, the services account rules
// and their warning row, and the hosts of the extension configuration form.
#include "custom_fields_test_support.h"

#include "custom_fields/custom_field_hooks.h"
#include "custom_fields/user_account_inputs.h"
#include "custom_fields/rule_reading.h"
#include "custom_fields/user_account_rules.h"

#include "form/enumeration_inputs.h"
#include "meta/records/object_field_accessor.h"
#include "support/screenshot.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/theme/miravolt_theme.h"

#include "miravolt_software/api_v4/accounts.pb.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace user_account_fields_test {

using namespace custom_fields_testing;
using miravolt_api::ObjectType_Group;
using miravolt_api::ObjectType_User;
using miravolt_api::Permission_Edit;
using miravolt_api::Permission_NoAccess;
using miravolt_api::Permission_NotSet;
using miravolt_api::Permission_ReadOnly;

// Appends one entry to a permission list. The value is set only when it is true, so an unchecked
// entry carries no value at all instead of an explicit false. The tests below tell these two
// states apart with has_value().
void addItem(google::protobuf::RepeatedPtrField<miravolt_api::PermissionData> *list, int id, const std::string &name,
             bool value)
{
    miravolt_api::PermissionData *item = list->Add();
    item->set_name(name);
    item->mutable_id()->set_value(id);
    if (value)
        item->set_value(true);
}

// What a test may vary about the user record. A level left empty is not written to the record at
// all, and an empty display name stands for a user without a services account. The defaults give
// no levels, no account, no lock and one group.
struct UserFixture {
    std::optional<miravolt_api::Permission> assets;
    std::optional<miravolt_api::Permission> valuation;
    std::string displayName;
    std::vector<std::string> lock;
    bool withGroups = true;
};

// Builds account 1 from the fixture. The positions in the lists matter, because the tests address
// items by index: in the reports, index 0 and 2 are checked and index 1, "Work orders", is not,
// while its id is 2. The lock goes on last, onto the finished entity.
miravolt_api::UserEntity userEntity(const UserFixture &fixture)
{
    miravolt_api::UserEntity entity;
    entity.mutable_accountid()->set_value("1");
    entity.set_displayname(fixture.displayName);
    entity.set_organisation("Harbourside Utilities");
    entity.set_role("Planner");
    miravolt_api::UserRecord *record = entity.mutable_record();
    record->set_username("dana@harbourside.test");
    record->set_email("dana@harbourside.test");
    // The test is for presence, not for a non-zero level, so a fixture can also store a level
    // explicitly.
    if (fixture.assets)
        record->set_assetspermission(*fixture.assets);
    if (fixture.valuation)
        record->set_assetvaluationpermission(*fixture.valuation);
    addItem(record->mutable_reportspermission()->mutable_reportdata(), 1, "Asset summary", true);
    addItem(record->mutable_reportspermission()->mutable_reportdata(), 2, "Work orders", false);
    addItem(record->mutable_reportspermission()->mutable_reportdata(), 3, "Defect register", true);
    addItem(record->mutable_facilitypermissions()->mutable_facilitydata(), 1, "Depot", true);
    if (fixture.withGroups)
        addItem(record->mutable_groupmembership()->mutable_groupmembershipdata(), 1, "Field staff", true);
    return locked(entity, fixture.lock);
}

class UserAccountFieldsTest : public CustomFieldsTest {
protected:
    // Opens the user's form and prepares it for the check lists, in a fixed order: the form first,
    // then the controller's items taken from its field states, then a fresh feed. Since the feed
    // starts last, its list of dispatched updates begins empty for the test's own writes.
    std::unique_ptr<OpenForm> openUser(const UserFixture &fixture)
    {
        auto form = open(objectKey(ObjectType_User, 1), userEntity(fixture));
        // The controller's form has loaded: the check lists find their fields there.
        std::vector<meta::FormFieldData> items;
        for (const char *name : {"ReportsPermission", "FacilityPermissions", "GroupMembership"}) {
            const meta::FieldState &state = form->state(name);
            items.push_back({state.field(), name, state.currentValue()});
        }
        form->controller()->items = std::move(items);
        // The old feed is destroyed before the new one is made. A plain assignment would construct
        // the new feed first and destroy the old one afterwards, so two scoped feeds would overlap
        // whenever a test opens a second form.
        feed.reset();
        feed = std::make_unique<testing_support::ScopedRecordStateFeed>(form->controller());
        return form;
    }

    // The level as the record currently has it, with pending edits counted, or nothing when the
    // field has no value. Callers that expect Permission_NotSet turn a missing value into 0 before
    // they compare.
    static std::optional<std::int64_t> level(const OpenForm &form, const std::string &name)
    {
        return custom_fields::currentInteger(&form.record(), name);
    }

    // Collects the updates dispatched through the controller of the form opened last. The tests
    // count its entries to tell one write from two or from none, so a count taken on one form says
    // nothing about an earlier one.
    std::unique_ptr<testing_support::ScopedRecordStateFeed> feed;
};

// ---- the permission levels ----

TEST(PermissionRanks, FollowTheOrderOfTheLevelsAndRankAnythingElseAsNotSet)
{
    using custom_fields::permissionRank;
    // The ranks, not the enumeration values, are what the capping compares. No access ranks above
    // not set, so a valuation level of no access is still above an asset level that was never set.
    EXPECT_EQ(permissionRank(Permission_NotSet), 0);
    EXPECT_EQ(permissionRank(Permission_NoAccess), 1);
    EXPECT_EQ(permissionRank(Permission_ReadOnly), 2);
    EXPECT_EQ(permissionRank(Permission_Edit), 3);
    // A number that is none of the four levels, and a missing level, both rank lowest. Nothing but
    // another rank 0 fits under them when they are the asset level.
    EXPECT_EQ(permissionRank(5), 0);
    EXPECT_EQ(permissionRank(std::nullopt), 0);
}

// Walks through choices on both fields. Choosing read only (2) for the assets while the valuation
// is at edit (3) pulls the valuation down to 2. Choosing edit (3) for the valuation under read
// only assets (2) stores 2 instead. Raising the assets does not raise the valuation with them.
TEST_F(UserAccountFieldsTest, AChoiceOfLevelKeepsTheValuationLevelAtMostTheAssetLevel)
{
    struct Case {
        const char *name;
        std::optional<miravolt_api::Permission> assets;
        std::optional<miravolt_api::Permission> valuation;
        std::string chosenField;
        miravolt_api::Permission chosen;
        std::int64_t assetsAfter;
        std::int64_t valuationAfter;
        // The number of updates the choice dispatches: 2 for a choice on the asset level, even
        // where the valuation level stays as it was, and 1 for a choice on the valuation level.
        std::size_t writes;
    };
    // The last case has no asset level, which ranks 0, so a chosen valuation level of read only is
    // capped to not set. In the third case a missing valuation level already ranks below no access
    // and is left alone.
    for (const Case &c : {
             Case{"assets lowered below valuation", Permission_Edit, Permission_Edit, "AssetsPermission",
                 Permission_ReadOnly, Permission_ReadOnly, Permission_ReadOnly, 2},
             Case{"assets raised", Permission_ReadOnly, Permission_ReadOnly, "AssetsPermission", Permission_Edit,
                 Permission_Edit, Permission_ReadOnly, 2},
             Case{"assets no access, valuation not set", Permission_Edit, std::nullopt, "AssetsPermission",
                 Permission_NoAccess, Permission_NoAccess, Permission_NotSet, 2},
             Case{"valuation above assets", Permission_ReadOnly, Permission_NoAccess, "AssetValuationPermission",
                 Permission_Edit, Permission_ReadOnly, Permission_ReadOnly, 1},
             Case{"valuation below assets", Permission_Edit, Permission_Edit, "AssetValuationPermission",
                 Permission_NoAccess, Permission_Edit, Permission_NoAccess, 1},
             Case{"valuation with assets not set", std::nullopt, Permission_Edit, "AssetValuationPermission",
                 Permission_ReadOnly, Permission_NotSet, Permission_NotSet, 1},
         }) {
        // Every case gets its own form, so its expected write count starts from zero and no
        // pending edit of the previous case leaks in.
        const auto form = openUser({.assets = c.assets, .valuation = c.valuation});
        custom_fields::choosePermissionLevel(form->state(c.chosenField), c.chosen);
        EXPECT_EQ(level(*form, "AssetsPermission").value_or(0), c.assetsAfter) << c.name;
        EXPECT_EQ(level(*form, "AssetValuationPermission").value_or(0), c.valuationAfter) << c.name;
        // The asset level is written alone, then with the valuation level in one update.
        ASSERT_EQ(feed->dispatched.size(), c.writes) << c.name;
        // The second update of an asset choice names both fields, but the change map holds no
        // entry for a value that equals the stored one. With the assets raised from read only to
        // edit, the valuation stays at read only and its entry is therefore null.
        if (c.writes == 2) {
            const meta::ChangeMap &last = feed->dispatched.back()->objectRecord().changes();
            EXPECT_TRUE(last["AssetsPermission"]) << c.name;
            // A valuation level equal to the stored one is no change of the record.
            EXPECT_EQ(last["AssetValuationPermission"] != nullptr, c.valuationAfter != c.valuation.value_or(Permission_NotSet))
                << c.name;
        }
    }

    // A change to no value writes nothing.
    const auto form = openUser({.assets = Permission_Edit, .valuation = Permission_Edit});
    custom_fields::choosePermissionLevel(form->state("AssetsPermission"), std::nullopt);
    EXPECT_TRUE(feed->dispatched.empty());
}

// The group form shares the capping rule but has no check lists, so it is opened directly and its
// feed is made here rather than through openUser.
TEST_F(UserAccountFieldsTest, TheGroupsLevelsAreCappedAlike)
{
    miravolt_api::GroupEntity entity;
    entity.mutable_record()->set_groupname("Field staff");
    entity.mutable_record()->set_assetspermission(Permission_Edit);
    entity.mutable_record()->set_assetvaluationpermission(Permission_Edit);
    const auto form = open(objectKey(ObjectType_Group, 1), entity);
    feed = std::make_unique<testing_support::ScopedRecordStateFeed>(form->controller());
    // The drop-down's change handler is the capping choice.
    Window window;
    auto *field = new custom_fields::ObjectPermissionField(form->state("AssetsPermission"));
    window.show(field);
    miravolt_api::EnumerationItem readOnly;
    readOnly.set_value(Permission_ReadOnly);
    // Goes through the drop-down instead of calling choosePermissionLevel, which shows that the
    // input is wired to the same rule: both levels start at edit (3), and one choice of read only
    // on the assets brings both to 2.
    field->input()->choose(readOnly);
    EXPECT_EQ(level(*form, "AssetsPermission"), Permission_ReadOnly);
    EXPECT_EQ(level(*form, "AssetValuationPermission"), Permission_ReadOnly);
}

// ---- the permission check lists ----

std::vector<std::pair<std::string, bool>> itemsOf(const std::vector<miravolt_api::PermissionData> &items)
{
    // Items as pairs that a test can compare at once. A "=" after the name marks an item whose
    // value is present, so an unchecked item without a value, such as "Work orders", does not look
    // the same as one holding an explicit false.
    std::vector<std::pair<std::string, bool>> shown;
    for (const auto &item : items)
        shown.emplace_back(item.name() + (item.has_value() ? "=" : ""), item.value());
    return shown;
}

// A toggle replaces the field's whole message, so the list has to carry along the items it did not
// touch and the toggles made before. Here the second toggle, on index 0, must not lose the first
// one, on index 1.
TEST_F(UserAccountFieldsTest, AToggleWritesTheWholeListWithTheOtherItemsUnchanged)
{
    const auto form = openUser({});
    custom_fields::PermissionCheckList reports(form->controller(), "ReportsPermission");
    EXPECT_EQ(itemsOf(reports.items()), (std::vector<std::pair<std::string, bool>>{
                                            {"Asset summary=", true}, {"Work orders", false}, {"Defect register=", true}}));
    ASSERT_TRUE(reports.setChecked(1, true));
    ASSERT_TRUE(reports.setChecked(0, false));
    const meta::ObjectFieldAccessor<miravolt_api::ReportsPermission> accessor(form->controller(), "ReportsPermission");
    const auto written = accessor.value();
    ASSERT_TRUE(written);
    ASSERT_EQ(written->reportdata_size(), 3);
    // Unchecking clears the value; the third item goes back as it came.
    EXPECT_FALSE(written->reportdata(0).has_value());
    EXPECT_TRUE(written->reportdata(1).value());
    // Comparing the serialized bytes covers every field of the item, its id and name included, not
    // just the check mark.
    EXPECT_EQ(written->reportdata(2).SerializeAsString(),
              userEntity({}).record().reportspermission().reportdata(2).SerializeAsString());
    // The id stays with its item: index 1 still has id 2 after it was toggled.
    EXPECT_EQ(written->reportdata(1).id().value(), 2);
    // No value, and an index outside the list, write nothing.
    const std::size_t writes = feed->dispatched.size();
    // Index 2 exists but gets no value, and index 3 is one past the last of three items. Both
    // calls return false and leave the number of dispatched updates where it was.
    EXPECT_FALSE(reports.setChecked(2, std::nullopt));
    EXPECT_FALSE(reports.setChecked(3, true));
    EXPECT_EQ(feed->dispatched.size(), writes);

    // The facilities and groups write messages of their own kinds.
    custom_fields::PermissionCheckList groups(form->controller(), "GroupMembership");
    // Unchecking the one group keeps its entry in the message and only clears the value. The list
    // therefore still has one item afterwards, which the user can check again.
    ASSERT_TRUE(groups.setChecked(0, false));
    const meta::ObjectFieldAccessor<miravolt_api::GroupMembership> membership(form->controller(), "GroupMembership");
    ASSERT_TRUE(membership.value());
    EXPECT_EQ(membership.value()->groupmembershipdata_size(), 1);
    EXPECT_FALSE(membership.value()->groupmembershipdata(0).has_value());
}

// Here the record has no group message at all. The list must come up empty instead of failing, and
// index 0 is then already outside it, so the toggle is refused.
TEST_F(UserAccountFieldsTest, AUserWithoutGroupsShowsAnEmptyGroupList)
{
    const auto form = openUser({.withGroups = false});
    custom_fields::PermissionCheckList groups(form->controller(), "GroupMembership");
    EXPECT_TRUE(groups.items().empty());
    EXPECT_FALSE(groups.setChecked(0, true));
}

// The list shows a working copy of its items, which has to be renewed when the field changes
// behind its back. After the toggle the copy shows the facility as cleared, and after the undo it
// must show it as checked again.
TEST_F(UserAccountFieldsTest, AnUndoneListShowsTheFieldsItemsAgain)
{
    const auto form = openUser({});
    custom_fields::PermissionCheckList facilities(form->controller(), "FacilityPermissions");
    ASSERT_TRUE(facilities.setChecked(0, false));
    EXPECT_FALSE(facilities.items()[0].has_value());
    form->state("FacilityPermissions").undo();
    // The notification comes after the undo, so that whoever reads the field on hearing it finds
    // the restored value.
    form->controller()->notifySubscribers();
    ASSERT_EQ(facilities.items().size(), 1u);
    EXPECT_TRUE(facilities.items()[0].value()) << "the working copy follows the field back";
}

TEST_F(UserAccountFieldsTest, AReadOnlyLockDimsTheListsAndIgnoresClicks)
{
    Window window(QSize(500, 300));
    // The three locks show how the text is matched: upper or lower case makes no difference, other
    // words may follow on the same line, and the words may stand in a later entry than the first.
    for (const std::vector<std::string> &lock :
         {std::vector<std::string>{"Read Only"}, {"READ ONLY by admin"}, {"AtIssue", "read only"}}) {
        const auto form = openUser({.lock = lock});
        auto *field = new custom_fields::PermissionCheckBoxField(form->controller(), "ReportsPermission");
        window.show(field);
        EXPECT_TRUE(field->list().readOnly()) << lock.front();
        ASSERT_EQ(field->checkBoxes().size(), 3u);
        for (QCheckBox *check : field->checkBoxes())
            EXPECT_FALSE(check->isEnabled()) << lock.front();
        EXPECT_EQ(field->names()[1]->palette().color(QPalette::WindowText),
                  widgets::MiravoltTheme::of(field).disabledColor());
        // Two ways in are tried. The click meets a disabled check box, which Qt does not toggle.
        // The direct setChecked call after it bypasses the box, so the list itself has to refuse
        // the write.
        QTest::mouseClick(field->checkBoxes()[1], Qt::LeftButton);
        EXPECT_FALSE(field->checkBoxes()[1]->isChecked());
        EXPECT_FALSE(field->list().setChecked(1, true));
        EXPECT_TRUE(feed->dispatched.empty()) << lock.front();
        if (lock.size() == 1 && lock.front() == "Read Only")
            testing_support::saveScreenshot(field, QStringLiteral("user_account_reports_read_only"));
        // The window outlives the loop, but the form of this pass does not. The field was made
        // from that form's controller, so it goes before the form does.
        delete field;
    }
    // Another lock leaves the lists to the user, while the level drop-downs follow their
    // field's own read-only state.
    const auto form = openUser({.lock = {"AtIssue"}});
    auto *field = new custom_fields::PermissionCheckBoxField(form->controller(), "ReportsPermission");
    window.show(field);
    EXPECT_FALSE(field->list().readOnly());
    // Without the read only text the same click goes the whole way, from the check box through the
    // list to a dispatched update.
    QTest::mouseClick(field->checkBoxes()[1], Qt::LeftButton);
    EXPECT_TRUE(field->checkBoxes()[1]->isChecked());
    ASSERT_FALSE(feed->dispatched.empty());
    EXPECT_EQ(field->names()[1]->text(), "Work orders");
    EXPECT_TRUE(form->readOnly("AssetsPermission")) << "a locked field without a rule";
    testing_support::saveScreenshot(field, QStringLiteral("user_account_reports"));
}

// ---- the services account ----

TEST_F(UserAccountFieldsTest, TheServicesAccountDecidesWhichFieldsShowAndWhetherTheEmailIsFixed)
{
    // The account is judged by the stored display name. The email is read-only when there is an
    // account or when the record is locked, so of the four combinations only the user with neither
    // may edit it.
    struct Case {
        const char *name;
        std::string displayName;
        std::vector<std::string> lock;
        bool account;
        bool emailReadOnly;
    };
    for (const Case &c : {Case{"no account", "", {}, false, false}, Case{"account", "Dana Reyes", {}, true, true},
                          Case{"no account, locked", "", {"Read Only"}, false, true},
                          Case{"account, locked", "Dana Reyes", {"Read Only"}, true, true}}) {
        const auto form = openUser({.displayName = c.displayName, .lock = c.lock});
        // These three fields and the warning field take turns: with an account the three show and
        // the warning is hidden, without one it is the other way round. A lock does not change
        // which of them show.
        for (const char *field : {"DisplayName", "Organisation", "Role"})
            EXPECT_EQ(form->hidden(field), !c.account) << c.name << " " << field;
        EXPECT_EQ(form->hidden("ServiceErrorField"), c.account) << c.name;
        EXPECT_TRUE(form->readOnly("ServiceErrorField")) << c.name;
        EXPECT_EQ(form->readOnly("Email"), c.emailReadOnly) << c.name;
        // The two flags stay editable on a locked user; a field without a rule does not.
        EXPECT_FALSE(form->readOnly("MiravoltUser")) << c.name;
        EXPECT_FALSE(form->readOnly("MiravoltAdministrator")) << c.name;
        EXPECT_EQ(form->readOnly("FullName"), !c.lock.empty()) << c.name;
        // The metadata's own read-only flags still apply to the account's information.
        EXPECT_TRUE(form->readOnly("DisplayName")) << c.name;
    }

    // A typed display name changes nothing until the record is saved and read again.
    const auto form = openUser({});
    // The rule looks at the name the record was loaded with, not at the pending edit. Otherwise
    // the warning would vanish and the email would lock while the user is still typing.
    form->edit("DisplayName", text("Dana Reyes"));
    EXPECT_TRUE(form->hidden("Role"));
    EXPECT_FALSE(form->hidden("ServiceErrorField"));
    EXPECT_FALSE(form->readOnly("Email"));
}

TEST_F(UserAccountFieldsTest, TheWarningRowShowsNoValueAndWritesNothing)
{
    const auto form = openUser({});
    Window window(QSize(400, 80));
    auto *row = new custom_fields::ServiceErrorRow;
    window.show(row);
    const QList<QLabel *> labels = row->findChildren<QLabel *>();
    // findChildren searches the whole tree below the row, so a count of one also says that the
    // icon is not built from a second label.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), "No valid email");
    EXPECT_EQ(labels.front()->palette().color(QPalette::WindowText), QColor(Qt::red));
    auto *icon = row->findChild<widgets::GlyphIcon *>();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->glyph(), widgets::materialIcon(QStringLiteral("warning")));
    EXPECT_EQ(icon->color(), QColor(Qt::red));
    EXPECT_TRUE(feed->dispatched.empty());
    testing_support::saveScreenshot(row, QStringLiteral("user_account_no_valid_email"));
}

// ---- the extension configuration form ----

TEST_F(UserAccountFieldsTest, TheHostsHoldTheirScreensAndTheFlowsBoxIs250High)
{
    const auto form = openUser({});
    meta::FieldState &state = form->state("Email");
    Window window(QSize(600, 700));

    // Until the screens are installed each host names its screen.
    auto *standInGrid = new custom_fields::ExtensionConfigurationFields(state);
    auto *standInFlows = new custom_fields::ConnectionFlowsFields;
    window.layout->addWidget(standInGrid);
    window.show(standInFlows);
    EXPECT_EQ(standInGrid->findChild<QLabel *>()->text(), "Extension configurations\n\nnot available yet");
    EXPECT_EQ(standInFlows->findChild<QLabel *>()->text(), "Integration flows\n\nnot available yet");
    EXPECT_EQ(standInFlows->height(), 250);

    meta::FieldState *seen = nullptr;
    // The hooks are shared by the whole program, so the earlier ones are kept to be put back. The
    // grid hook also captures the local variable seen by reference and must not stay installed
    // after this test has returned.
    const custom_fields::CustomFieldHooks previous = custom_fields::setCustomFieldHooks({
        .extensionConfigurationGrid = [&seen](meta::FieldState &field, QWidget *parent) -> QWidget * {
            seen = &field;
            auto *grid = new QLabel(QStringLiteral("grid"), parent);
            grid->setObjectName(QStringLiteral("grid"));
            return grid;
        },
        .flowsPage = [](QWidget *parent) -> QWidget * {
            auto *page = new QLabel(QStringLiteral("flows"), parent);
            page->setObjectName(QStringLiteral("flows"));
            // The page asks for 600, more than twice the height of its host, so a host that grew
            // with its content would show up in the height check below.
            page->setMinimumHeight(600);
            return page;
        },
    });
    auto *grid = new custom_fields::ExtensionConfigurationFields(state);
    auto *flows = new custom_fields::ConnectionFlowsFields;
    window.layout->insertWidget(0, grid);
    window.layout->insertWidget(1, flows);
    testing_support::processPendingEvents();
    // The pending events have run by now, so the hosts have had their turn with the hooks in
    // place. The checks come after the restore, since a failing ASSERT before it would return and
    // leave the hooks behind.
    custom_fields::setCustomFieldHooks(previous);
    EXPECT_EQ(seen, &state) << "the grid is made with the field's state";
    EXPECT_TRUE(grid->findChild<QLabel *>(QStringLiteral("grid")));
    EXPECT_TRUE(flows->findChild<QLabel *>(QStringLiteral("flows")));
    EXPECT_EQ(flows->height(), 250) << "whatever the page holds";
    EXPECT_TRUE(feed->dispatched.empty());
}

} // namespace user_account_fields_test
