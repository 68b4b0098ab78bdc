#pragma once

// The client's own settings: each factory builds one device preference or application
// feature. Screens read them with getSetting(factory).

#include "meta/settings/setting.h"

namespace meta {

inline constexpr int explorerFontSizeMin = 8;
inline constexpr int explorerFontSizeMax = 24;

SettingPtr<bool> showAllUserViews();
SettingPtr<bool> enableDesktopLayout();
SettingPtr<bool> enableSelectObjectWithStylus();
SettingPtr<bool> enableGoogle();
SettingPtr<bool> enableAzure();
SettingPtr<bool> showObjectIdsInLists();
SettingPtr<bool> changeSubTabWithText();
SettingPtr<bool> changeToNewBrandTheme();
SettingPtr<bool> showFullImage();
SettingPtr<bool> showResizableColumnsDatatable();
SettingPtr<bool> useAppInOfflineMode();
SettingPtr<bool> turnOnDarkMode();
SettingPtr<bool> showMaterial2UI();
SettingPtr<bool> showCompactView();
SettingPtr<bool> multiColumnLayoutSetting();
SettingPtr<bool> showHelpText();
SettingPtr<bool> enableFeaturesInDevelopment();
SettingPtr<bool> enableNewDataTable();
SettingPtr<bool> enableMapViews();
SettingPtr<bool> enableHiddenFeatures();
SettingPtr<bool> enableDebugSettings();
SettingPtr<bool> enableBackgroundDownloads();
SettingPtr<bool> enableBackgroundUploads();
SettingPtr<bool> enableSimpleStash();
SettingPtr<double> explorerFontSize();
// The most map tiles one offline download of a region may hold (50,000 unless changed).
SettingPtr<int> offlineTileDownloadLimit();
SettingPtr<bool> useHttp2();
SettingPtr<bool> enableRequestDashboard();
SettingPtr<bool> enableRequestMode();
SettingPtr<bool> enablePowerBI();
SettingPtr<bool> enableAssetInspections();
SettingPtr<bool> enableMapViewPage();
SettingPtr<bool> enableChildrenOfCompareOperator();
SettingPtr<bool> enablePinnedOrFavouriteMapViews();

} // namespace meta
