// The dashboard's quick links: the tiles by permission, setting, offline and request-only
// mode, the tiles' shape and the query of the user's own requests.
#include "admin/grid_section_rules.h"

#include "query/context_query.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace grid_section_rules_test {

using namespace miravolt_api;

// Turns the tiles into captions so that a whole grid is compared as one list of strings, order
// included. EmptyCell becomes "(empty)" here and is not passed to gridSectionCaption, so a failing
// case still shows where the blank place stands.
QStringList gridSectionCaptionsOf(const std::vector<admin::GridSectionTile> &tiles)
{
    QStringList captions;
    for (const admin::GridSectionTile tile : tiles)
        captions << (tile == admin::GridSectionTile::EmptyCell ? QStringLiteral("(empty)") : admin::gridSectionCaption(tile));
    return captions;
}

TEST(GridSectionRulesTest, TilesFollowPermissionSettingOfflineAndRequestMode)
{
    struct Case {
        const char *what;
        admin::GridSectionInputs inputs;
        QStringList tiles;
    };
    // Each case names just the inputs it changes; the rest keep the defaults declared in
    // GridSectionInputs. The last case passes {} and so tests those defaults: an unset permission
    // gives the same single tile as Permission_NoAccess. In request-only mode "(empty)" stands
    // where "Action Views" was, so the grid keeps its four places.
    const std::vector<Case> cases{
        {"read-only requests", {.requestPermission = Permission_ReadOnly},
         {"My Requests", "Request Views", "Action Views"}},
        {"editable requests", {.requestPermission = Permission_Edit},
         {"New Request", "My Requests", "Request Views", "Action Views"}},
        {"new request task hidden", {.requestPermission = Permission_Edit, .hideNewRequestTask = true},
         {"Request Views", "Action Views"}},
        {"offline", {.requestPermission = Permission_Edit, .offline = true},
         {"New Request", "Request Views", "Action Views"}},
        {"request-only mode", {.requestPermission = Permission_Edit, .requestMode = true},
         {"New Request", "My Requests", "Request Views", "(empty)"}},
        {"no access", {.requestPermission = Permission_NoAccess}, {"Action Views"}},
        {"permission not set", {}, {"Action Views"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gridSectionCaptionsOf(admin::gridSectionTiles(c.inputs)), c.tiles) << c.what;
    EXPECT_EQ(admin::gridSectionImage(admin::GridSectionTile::ActionViews), "images/icons/action.png");
    EXPECT_EQ(admin::gridSectionImage(admin::GridSectionTile::MyRequests), "images/icons/request.png");
}

TEST(GridSectionRulesTest, TheAspectRatioFollowsTheScreenWidthAndTheScaffold)
{
    EXPECT_DOUBLE_EQ(admin::gridSectionAspectRatio(400, false), 2.0);
    EXPECT_DOUBLE_EQ(admin::gridSectionAspectRatio(1080, true), 4.0);
    // The dividend is written as 1000.0 because integer division would give 3 instead of about
    // 3.70. The width 1080 also divides by 270, giving 4.0, but 990 gives exactly 3.0 and not
    // 3.67, so the two rules meet somewhere between 990 and 1000.
    EXPECT_DOUBLE_EQ(admin::gridSectionAspectRatio(1000, true), 1000.0 / 270);
    EXPECT_DOUBLE_EQ(admin::gridSectionAspectRatio(990, true), 3.0);
}

TEST(GridSectionRulesTest, MyRequestsMatchesTheDisplayNameTheUserNameOrTheUserMark)
{
    EXPECT_EQ(admin::gridSectionUserDisplayName("Dana Demo", "Dana", "Demo"), "Dana Demo");
    // With an empty display name the first and last names are joined by a space.
    EXPECT_EQ(admin::gridSectionUserDisplayName("", "Dana", "Demo"), "Dana Demo");
    const query::ContextQuery mine = admin::myRequestsQuery("Dana Demo", "demo@harbourside.test");
    EXPECT_EQ(mine.context(), query::ContextQuery::forObjectType(ObjectType_Request).context());
    EXPECT_FALSE(mine.withoutDefaultCriteria()) << "the server's default criteria stay";
    EXPECT_FALSE(mine.criteria().and_());
    ASSERT_EQ(mine.criteria().items_size(), 1);
    // The three comparisons sit in one nested list on the same field and differ just in their
    // value. Their order is checked too, since names[at] is compared by position.
    const FieldCriterionList &fields = mine.criteria().items(0).fields();
    ASSERT_EQ(fields.items_size(), 3);
    const char *names[] = {"Dana Demo", "demo@harbourside.test", "@user"};
    for (int at = 0; at < 3; ++at) {
        EXPECT_EQ(fields.items(at).fieldname(), "v_requests.ReceivedBy");
        EXPECT_EQ(fields.items(at).compareoperator(), CompareOperator_EqualTo);
        EXPECT_EQ(fields.items(at).value().stringvalue(), names[at]);
    }
}

} // namespace grid_section_rules_test
