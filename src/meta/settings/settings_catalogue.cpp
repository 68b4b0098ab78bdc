/*
 * Builds the settings themselves: each public function makes a new setting per call, and its
 * address serves as the factory that dependsOn lists name. Defaults, setters and tests are
 * closures that go to the session access when they run, so a setting already built follows a
 * change of session. A setting with a setter reads and writes the session; the others answer
 * value() from their stored value alone. Dependencies are only recorded: neither available() nor
 * enabled() looks at them.
 */
#include "meta/settings/settings_catalogue.h"

#include "meta/settings/session_access.h"

#include <optional>
#include <string>

namespace meta {

namespace {

using BoolDefinition = SettingDefinition<bool>;
using Default = std::function<std::optional<bool>()>;
using Test = BoolDefinition::Test;

// The flag is captured by value, so the closure stays valid after this call returns.
Default constant(bool value)
{
    return [value] { return std::optional<bool>(value); };
}

// Only the pointer is captured, so the text must outlive the setting; the callers pass string
// literals. The version is compared at each read, and without an API session the answer is false,
// not absent.
Default apiAtLeast(const char *version)
{
    return [version] { return std::optional<bool>(sessionAccess().equalOrNewerThanApiVersion(version)); };
}

// The same check in the form of a test. As a default it decides what defaultValue() says; as a
// test it decides availability or enablement, and the setting passed in plays no part.
Test apiAtLeastTest(const char *version)
{
    return [version](const Setting<bool> &) { return sessionAccess().equalOrNewerThanApiVersion(version); };
}

// Built during static initialisation, so the factories that copy it must not run before this
// file's globals exist.
const Test never = [](const Setting<bool> &) { return false; };

// Absent counts as off, so the setters that use this turn null into a written false.
bool isTrue(const std::optional<bool> &value)
{
    return value.value_or(false);
}

// A device preference without setter or tests beyond dependencies.
SettingPtr<bool> preference(const char *key, bool defaultValue, const char *title,
                            std::optional<std::string> description,
                            std::vector<SettingFactory<bool>> dependsOn = {})
{
    // No stored value is given, so value() stays absent until update() supplies one, and the
    // constant answers defaultValue() only. For a fresh showHelpText(), value() is absent while
    // defaultValue() is false.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::DevicePreference,
        .key = key,
        .defaultFunction = constant(defaultValue),
        .title = title,
        .description = std::move(description),
        .dependsOn = std::move(dependsOn),
    });
}

// The Google or Azure flag of the API session's available features; off without them.
bool featureFlag(bool (miravolt_api::AvailableFeatures::*flag)() const)
{
    // The member pointer chooses which getter is called, so one function serves both flags. The
    // test of features must stay ahead of the dereference, because a session may have none.
    auto features = sessionAccess().availableFeatures();
    return sessionAccess().hasApiSession() && features && ((*features).*flag)();
}

// Writes the flag into a changed copy of the session's features; nothing without them.
void setFeatureFlag(void (miravolt_api::AvailableFeatures::*set)(bool), const std::optional<bool> &value)
{
    // Without a session or features the write is dropped silently. The updated setting then still
    // reads false, even after update(true), because its value comes back through featureFlag.
    if (!sessionAccess().hasApiSession())
        return;
    auto features = sessionAccess().availableFeatures();
    if (!features)
        return;
    ((*features).*set)(isTrue(value));
    // The features were returned by value, so the change reaches the session only through this
    // call. The rest of the copy goes back as it was read.
    sessionAccess().setAvailableFeatures(*features);
}

} // namespace

SettingPtr<bool> showAllUserViews()
{
    return preference("show_all_user_views", true, "Show all user views",
                      "If on, all views will be shown, not just those marked for use with mobile");
}

SettingPtr<bool> enableDesktopLayout()
{
    // Unlike the settings made by preference(), this one starts with a stored value, so value() is
    // true at once. The default is a separate field and has to be kept in step by hand.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::DevicePreference,
        .key = "enable_desktop_layout",
        .defaultFunction = constant(true),
        .title = "Desktop Layout",
        .description = "Optimise the layout for a larger screen device",
        .dependsOn = {&enableHiddenFeatures},
        .storedValue = true,
    });
}

SettingPtr<bool> enableSelectObjectWithStylus()
{
    // The key need not resemble the function's name. The id here is
    // "SettingKind.DevicePreference(stylus)", and a look-up by id needs exactly that text.
    return preference("stylus", true, "Select map objects with a Stylus or Mouse",
                      "Narrow the tap precision with a finer point selection tool like a Stylus");
}

SettingPtr<bool> enableGoogle()
{
    // Getter and setter must name the same flag, since value() after an update is read back from
    // the session and not from what was passed in.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::ApplicationFeature,
        .key = "enable_google",
        .defaultFunction = [] { return std::optional<bool>(featureFlag(&miravolt_api::AvailableFeatures::googleplacessearch)); },
        .setter = [](const std::optional<bool> &v) { setFeatureFlag(&miravolt_api::AvailableFeatures::set_googleplacessearch, v); },
        .title = "Google places search",
        .description = "Enable Google's places search service in map view",
    });
}

SettingPtr<bool> enableAzure()
{
    // The setter fetches the features afresh, so switching this flag carries along the current
    // Google flag instead of an older copy of it.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::ApplicationFeature,
        .key = "enable_azure",
        .defaultFunction = [] { return std::optional<bool>(featureFlag(&miravolt_api::AvailableFeatures::azureaddresssearch)); },
        .setter = [](const std::optional<bool> &v) { setFeatureFlag(&miravolt_api::AvailableFeatures::set_azureaddresssearch, v); },
        .title = "Azure location search",
        .description = "Enable Azure's location search service in map view",
    });
}

SettingPtr<bool> showObjectIdsInLists()
{
    return preference("show_object_ids_in_lists", true, "Show object ids in lists",
                      "Hide the object ids creates that little extra space for showing summaries");
}

SettingPtr<bool> changeSubTabWithText()
{
    return preference("change_sub_tab_with_text", true, "Include title in secondary tabs",
                      "Include the title with icon in secondary tabs");
}

SettingPtr<bool> changeToNewBrandTheme()
{
    // Being an application feature does not tie it to the session: without a setter it holds a
    // stored value like a preference, and that is absent at first.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::ApplicationFeature,
        .key = "change_new_brand_theme",
        .defaultFunction = constant(true),
        .title = "Apply new brand theme",
        .description = "If on, new brand theme will be applied",
        .dependsOn = {&enableFeaturesInDevelopment},
    });
}

SettingPtr<bool> showFullImage()
{
    return preference("show_full_image", true, "Show the full image in the document preview tile",
                      "If off, an image is fitted to the width of the screen");
}

SettingPtr<bool> showResizableColumnsDatatable()
{
    return preference("show_resizable_columns_datatable", true, "Show resizable columns in data table",
                      "If off, datatable not allowed to resize the column width", {&enableFeaturesInDevelopment});
}

SettingPtr<bool> useAppInOfflineMode()
{
    // While the session check fails, enabled() is false too, because it runs availableTest first;
    // no enabledTest is needed. A stored value is left alone and value() still returns it.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::DevicePreference,
        .key = "use_app_in_offline_mode",
        .defaultFunction = constant(false),
        .title = "Use Miravolt in offline mode",
        .description = "If on, the Miravolt app uses Local downloaded database",
        .dependsOn = {&enableFeaturesInDevelopment},
        .availableTest = [](const Setting<bool> &) { return sessionAccess().apiVersionCheckForOfflineFunctionality(); },
    });
}

SettingPtr<bool> turnOnDarkMode()
{
    // The description is absent here, which is not the same as the empty text some other settings
    // carry.
    return preference("turn_on_dark_mode", false, "Dark Mode (preview)", std::nullopt, {&enableHiddenFeatures});
}

SettingPtr<bool> showMaterial2UI()
{
    // The default is off, and the dependency is recorded for callers to check; a stored true is
    // returned by value() whatever that dependency says.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::ApplicationFeature,
        .key = "show_material_2_ui",
        .defaultFunction = constant(false),
        .title = "Show material 2 UI",
        .description = "If on, material 2 ui will be apply",
        .dependsOn = {&enableFeaturesInDevelopment},
    });
}

SettingPtr<bool> showCompactView()
{
    return preference("show_compact_view", false, "Show labels inline", "Display labels left of the input");
}

SettingPtr<bool> multiColumnLayoutSetting()
{
    return preference("multi_column_layout_setting", true, "Multi-Column Layout Setting",
                      "If On, displays data in 2 columns for a wide screen layout. If Off, displays the form data in a "
                      "single column one below the other.");
}

SettingPtr<bool> showHelpText()
{
    return preference("show_help_text", false, "Show help text under the label",
                      "If On, displays the help text for user fields under the label of the inputs. If Off, displays "
                      "a '?' icon to show the help text on tap.");
}

SettingPtr<bool> enableFeaturesInDevelopment()
{
    // A device preference by kind, but its value lives in the session. Since it has a setter,
    // persistedJson() reports what showFeaturesInDevelopment() says at that moment. The staff test
    // guards availability only: update() does not consult it before calling the setter.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::DevicePreference,
        .key = "enable_features_in_development",
        .defaultFunction = [] { return std::optional<bool>(sessionAccess().showFeaturesInDevelopment()); },
        .setter = [](const std::optional<bool> &v) { sessionAccess().enableFeaturesInDevelopment(isTrue(v)); },
        .title = "Enable features in development",
        .description = "Miravolt Staff only",
        .availableTest = [](const Setting<bool> &) { return sessionAccess().isMiravoltStaff(); },
    });
}

SettingPtr<bool> enableNewDataTable()
{
    return preference("enable_new_data_table", false, "Use alternative data table", std::nullopt,
                      {&enableHiddenFeatures});
}

SettingPtr<bool> enableMapViews()
{
    // The default does not depend on the server. With API 4.0.1, defaultValue() is still true
    // while available() and enabled() are false, so callers must ask for availability and not rely
    // on the default.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::ApplicationFeature,
        .key = "enable_object_map_views",
        .defaultFunction = constant(true),
        .title = "Enable object map views",
        .description = "Show objects in a view on a map",
        .availableTest = apiAtLeastTest("4.0.2"),
    });
}

// Taking its own address does not call the function, so building the setting does not recurse.
// Code that follows dependsOn from setting to setting must expect this loop and stop at it.
SettingPtr<bool> enableHiddenFeatures()
{
    // Depends on itself: offered only while it is already on.
    return preference("enable_hidden_features", false, "Hidden Features", std::nullopt, {&enableHiddenFeatures});
}

SettingPtr<bool> enableDebugSettings()
{
    return preference("enable_debug_settings", false, "Debug Settings", std::nullopt, {&enableHiddenFeatures});
}

SettingPtr<bool> enableBackgroundDownloads()
{
    // The tests make available() and enabled() false on any server, but they do not block
    // update(): a stored true would still come back from value().
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::DevicePreference,
        .key = "enable_background_downloads",
        .defaultFunction = constant(false),
        .title = "Downloads will not be terminated when the application is in the background",
        .description = "",
        .dependsOn = {&enableDebugSettings, &enableHiddenFeatures},
        .enabledTest = never,
        .availableTest = never,
    });
}

SettingPtr<bool> enableBackgroundUploads()
{
    // Both dependencies are listed although enableDebugSettings itself depends on
    // enableHiddenFeatures, so a reader of this list finds them without following the chain.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::DevicePreference,
        .key = "enable_background_uploads",
        .defaultFunction = constant(false),
        .title = "Uploads will not be terminated when the application is in the background",
        .description = "",
        .dependsOn = {&enableDebugSettings, &enableHiddenFeatures},
        .enabledTest = never,
        .availableTest = never,
    });
}

SettingPtr<bool> enableSimpleStash()
{
    // The key differs from the function's name, so renaming one to match the other would change
    // the setting's id.
    return preference("use_simple_stash", false, "Use the simple stash implementation",
                      "Does not use SQLite. You must restart the application to take effect.\nUsed by Windows",
                      {&enableHiddenFeatures, &enableDebugSettings});
}

SettingPtr<double> explorerFontSize()
{
    // The limits only appear in the description; update() keeps any double it is given, so a range
    // check belongs to the caller. In JSON the value needs its fraction: 14.0 is read, while 14
    // raises SettingTypeError.
    return Setting<double>::make(SettingDefinition<double>{
        .kind = SettingKind::DevicePreference,
        .key = "explorer_font_size",
        .defaultFunction = [] { return std::optional<double>(14.0); },
        .title = "Font Size",
        .description = "Adjust the font size in the Application (" + std::to_string(explorerFontSizeMin) + "-" +
                       std::to_string(explorerFontSizeMax) + ")",
    });
}

SettingPtr<int> offlineTileDownloadLimit()
{
    // Nothing here enforces the limit or checks its range; it is a number for callers to apply.
    // JSON must hold an integer: 50000 is read, while 50000.0 raises SettingTypeError.
    return Setting<int>::make(SettingDefinition<int>{
        .kind = SettingKind::DevicePreference,
        .key = "offline_tile_download_limit",
        .defaultFunction = [] { return std::optional<int>(50'000); },
        .title = "Offline map tile limit",
        .description = "The most map tiles one offline map download may hold",
    });
}

SettingPtr<bool> useHttp2()
{
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::ApplicationFeature,
        .key = "enable_http2",
        .defaultFunction =
            [] {
                SessionAccess &session = sessionAccess();
                // A set flag answers true without a version check, so a server older than 4.0.2
                // can still give true. Otherwise the version decides, and without an API session
                // the result is false.
                if (session.hasApiSession() && session.http2Enabled())
                    return std::optional<bool>(true);
                return std::optional<bool>(session.equalOrNewerThanApiVersion("4.0.2"));
            },
        .setter = [](const std::optional<bool> &v) { sessionAccess().enableHttp2(isTrue(v)); },
        .title = "Enable HTTP/2",
        .description = "Off by default to maximise compatibility with your setup",
    });
}

SettingPtr<bool> enableRequestDashboard()
{
    // With only an enabledTest, the setting counts as available but is not enabled. On a 4.0.2
    // server defaultValue() is true, available() is true and enabled() is false, so the three must
    // not be used for one another.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::ApplicationFeature,
        .key = "enable_request_dashboard",
        .defaultFunction = apiAtLeast("4.0.2"),
        .title = "Enable the Request Dashboard",
        .enabledTest = never,
    });
}

SettingPtr<bool> enableRequestMode()
{
    // Here the default is off as well, whatever the server; update() can store true, but enabled()
    // stays false.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::ApplicationFeature,
        .key = "enable_request_mode",
        .defaultFunction = constant(false),
        .title = "Enable Request Only Mode",
        .enabledTest = never,
    });
}

SettingPtr<bool> enablePowerBI()
{
    // The version check appears twice because default and enablement are read separately. With API
    // 4.0.1 both are false while available() stays true, and storing true does not get past the
    // enabledTest.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::ApplicationFeature,
        .key = "enable_power_bi",
        .defaultFunction = apiAtLeast("4.0.2"),
        .title = "Enable Power BI support",
        .enabledTest = apiAtLeastTest("4.0.2"),
    });
}

SettingPtr<bool> enableAssetInspections()
{
    // The check sits in availableTest, so with API 2.0.11 the setting is neither available nor
    // enabled. Default and test must name the same version, or the two would disagree for servers
    // in between.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::ApplicationFeature,
        .key = "enable_asset_inspections",
        .defaultFunction = apiAtLeast("2.0.12"),
        .title = "Enable Asset Inspections",
        .description = "Asset Inspections are available",
        .availableTest = apiAtLeastTest("2.0.12"),
    });
}

SettingPtr<bool> enableMapViewPage()
{
    // Its own key and default keep it apart from enableMapViews, whose default is true even where
    // the same version test fails.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::ApplicationFeature,
        .key = "enable_map_view_page",
        .defaultFunction = apiAtLeast("4.0.2"),
        .title = "Enable Map Views feature",
        .description = "Show user views as layers on a map",
        .availableTest = apiAtLeastTest("4.0.2"),
    });
}

SettingPtr<bool> enableChildrenOfCompareOperator()
{
    // The capital O in the key is part of the id, and registry look-ups compare ids exactly.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::ApplicationFeature,
        .key = "enable_childrenOf_compare_operator",
        .defaultFunction = apiAtLeast("4.0.2"),
        .title = "Enable ChildrenOf compare operator",
        .enabledTest = apiAtLeastTest("4.0.2"),
    });
}

SettingPtr<bool> enablePinnedOrFavouriteMapViews()
{
    // Version 4.0.2 governs enabled() here, not available(): on an older server the setting is
    // still available, unlike enableMapViewPage.
    return Setting<bool>::make(BoolDefinition{
        .kind = SettingKind::ApplicationFeature,
        .key = "enable_pinned_or_favourite_map_views",
        .defaultFunction = apiAtLeast("4.0.2"),
        .title = "Enable pinned/favourite map views",
        .enabledTest = apiAtLeastTest("4.0.2"),
    });
}

} // namespace meta
