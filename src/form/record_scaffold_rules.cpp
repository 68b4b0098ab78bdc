/*
 * Decides what the record frame shows, as plain functions of the rule fields and their arguments
 * that build no widgets. actionSet() comes first: actions() stays empty unless it answers Page.
 * Two further functions turn an object key into the content key and a tab title into an object
 * type.
 */
#include "form/record_scaffold_rules.h"

#include "api/helpers/financial_utilities.h"
#include "meta/keys/object_key.h"
#include "query/context_query.h"
#include "widgets/theme/theme_data.h"

#include <algorithm>
#include <array>

namespace form {

namespace {

// Types that are never favourites.
constexpr std::array notFavourites{miravolt_api::ObjectType_ActionCategory, miravolt_api::ObjectType_Contractor,
                                   miravolt_api::ObjectType_Location,       miravolt_api::ObjectType_OrganisationUnit,
                                   miravolt_api::ObjectType_Function,       miravolt_api::ObjectType_Hierarchy,
                                   miravolt_api::ObjectType_User};

} // namespace

RecordScaffoldRules::ActionSet RecordScaffoldRules::actionSet() const
{
    // Tested first, so a preview or completion form shown in a dialog still gets the dialog's
    // actions.
    if (showInDialog)
        return ActionSet::Dialog;
    if (!isPreviewDialog && !isFromCompletionForm)
        return ActionSet::Page;
    return ActionSet::None;
}

// The order of the pushes is the order in the app bar. SaveOrTasks is on each page, whatever the
// object type.
std::vector<RecordScaffoldRules::Action> RecordScaffoldRules::actions() const
{
    std::vector<Action> actions;
    if (actionSet() != ActionSet::Page)
        return actions;
    const bool financial = api::isTypeFinancialUtility(objectType);
    if (changeSubTabWithText)
        actions.push_back(Action::FormTitle);
    if (restored)
        actions.push_back(Action::ObjectTypeButton);
    if (canBeFavourite && std::find(notFavourites.begin(), notFavourites.end(), objectType) == notFavourites.end() &&
        !financial)
        actions.push_back(Action::Favourite);
    if (!hideObjectLink && !financial && objectType != miravolt_api::ObjectType_EmailMergeEditor)
        actions.push_back(Action::ObjectLink);
    actions.push_back(Action::SaveOrTasks);
    if (lockedDrawer)
        actions.push_back(Action::LockedDrawerGap);
    return actions;
}

std::optional<QRgb> RecordScaffoldRules::appBarColour() const
{
    if (isFromCompletionForm || showInDialog)
        return newBrandTheme ? widgets::newBrandBlue : widgets::oldBrandBlue;
    // Empty means no colour of its own; the frame then takes the theme's.
    return std::nullopt;
}

std::string RecordScaffoldRules::contentKey(const miravolt_api::ObjectKey &key, std::size_t formItems)
{
    std::string text = meta::objectKeyString(key);
    // Only settings carry the count, so other records keep their content when items are added. A
    // settings form growing from 0 to 12 items changes its ending from " 0" to " 12" and is built
    // again.
    if (key.objecttype() == miravolt_api::ObjectType_Settings)
        text += " " + std::to_string(formItems);
    return text;
}

miravolt_api::ObjectType RecordScaffoldRules::tabObjectType(const std::string &tabTitle)
{
    const miravolt_api::ObjectType type = query::ContextQuery::selectObjectTypeForContext(tabTitle);
    // Only these three types pass; another type found for the title is answered as none.
    switch (type) {
    case miravolt_api::ObjectType_Action:
    case miravolt_api::ObjectType_Defect:
    case miravolt_api::ObjectType_Request:
        return type;
    default:
        return miravolt_api::ObjectType_None;
    }
}

} // namespace form
