/*
 * Builds the list of settings that the rest of the client searches by id or by kind. Each entry is
 * the address of anySetting instantiated with a factory from the catalogue or from
 * SystemPreference, so a setting is listed by its factory and not by a text key. The settings
 * store uses the list in two ways: factoryHandle looks up one id to find the default behind a
 * read, and handledSettings picks out the device preferences for the settings page and for
 * restoring saved values.
 */
#include "meta/settings/settings_registry.h"

#include "meta/settings/settings_catalogue.h"
#include "meta/settings/system_preference.h"

namespace meta {

// Returns a reference to a static object, so callers may keep it. A new factory has to be listed
// here as well as declared: without an entry, reading it while no value is held gives nullopt
// instead of its default, and loadSessionSettings skips its saved value.
const Registry<ISetting> &settingsRegistry()
{
    using P = SystemPreference;
    // Built during the first call; C++ runs this initialisation once even when several threads
    // arrive together. The order of the entries matters: handledSettings keeps it, so moving a
    // line can move a setting on the settings page.
    static const Registry<ISetting> registry{
        &anySetting<&showAllUserViews>,
        &anySetting<&enableDesktopLayout>,
        &anySetting<&enableSelectObjectWithStylus>,
        &anySetting<&enableGoogle>,
        &anySetting<&enableAzure>,
        &anySetting<&showObjectIdsInLists>,
        &anySetting<&changeSubTabWithText>,
        &anySetting<&changeToNewBrandTheme>,
        &anySetting<&showFullImage>,
        &anySetting<&showResizableColumnsDatatable>,
        &anySetting<&useAppInOfflineMode>,
        &anySetting<&turnOnDarkMode>,
        &anySetting<&showMaterial2UI>,
        &anySetting<&showCompactView>,
        &anySetting<&multiColumnLayoutSetting>,
        &anySetting<&showHelpText>,
        &anySetting<&enableFeaturesInDevelopment>,
        &anySetting<&enableNewDataTable>,
        &anySetting<&enableMapViews>,
        &anySetting<&enableHiddenFeatures>,
        &anySetting<&enableDebugSettings>,
        &anySetting<&enableBackgroundDownloads>,
        &anySetting<&enableBackgroundUploads>,
        &anySetting<&enableSimpleStash>,
        &anySetting<&explorerFontSize>,
        &anySetting<&useHttp2>,
        &anySetting<&enableRequestDashboard>,
        &anySetting<&enableRequestMode>,
        &anySetting<&enablePowerBI>,
        &anySetting<&enableAssetInspections>,
        &anySetting<&enableMapViewPage>,
        &anySetting<&enableChildrenOfCompareOperator>,
        &anySetting<&enablePinnedOrFavouriteMapViews>,
        // The system settings.
        &anySetting<&P::minCode>,
        &anySetting<&P::maxCode>,
        &anySetting<&P::hideNewRequestTask>,
        &anySetting<&P::mapDefaultLatLngExtent>,
        &anySetting<&P::showCompletionDetailsTab>,
        &anySetting<&P::autoSendEmail>,
        &anySetting<&P::sendEmailWhenActionIsCreated>,
        &anySetting<&P::sendEmailWhenActionIsCreatedFromNewDefect>,
        &anySetting<&P::fleetForecastPeriod>,
        &anySetting<&P::fleetForecastUsage>,
        &anySetting<&P::fleetForecastDriverNameField>,
        &anySetting<&P::fleetForecastDriverEmailField>,
        &anySetting<&P::fleetForecastUseOrgEmail>,
        &anySetting<&P::allowOutlookWhenAvailable>,
        &anySetting<&P::UseLatestCmpDateOfRelatedActionsForRequest>,
        &anySetting<&P::completedRequestEditing>,
        &anySetting<&P::forceStdAction>,
        &anySetting<&P::masterActionAsset>,
        &anySetting<&P::LocationUserField1>,
        &anySetting<&P::LocationUserField2>,
        &anySetting<&P::FunctionUserField1>,
        &anySetting<&P::FunctionUserField2>,
        &anySetting<&P::OBSUserField1>,
        &anySetting<&P::OBSUserField2>,
        &anySetting<&P::minimumZoomLevelForOffline>,
        &anySetting<&P::attachRequestReport>,
        &anySetting<&P::allowDeleteRequestForAdmin>,
        &anySetting<&P::QueryRows>,
        &anySetting<&P::RequestAssignedToOrganisationUnit>,
        &anySetting<&P::disableAssignDialog>,
        // Device preferences added after the system settings.
        &anySetting<&offlineTileDownloadLimit>,
    };
    return registry;
}

} // namespace meta
