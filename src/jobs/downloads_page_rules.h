#pragma once

// What the Downloads page shows and does, widget-free: the keys of its list, its selection of
// job ids, the lines of an offline download's card, the button of a tile store's card and the
// figures of the store's download bar.

#include "store/tile_download_progress.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jobs {

struct JobCard;

inline constexpr const char *downloadsTitle = "Downloads";
inline constexpr int downloadsAppBarHeight = 46;
inline constexpr const char *downloadsRemoveText = "Remove";
// The key whose status the page's progress tracker sets when the number of jobs changes.
inline constexpr const char *submitDownloadOfflineDataKey = "submitDownloadOfflineDataKey";

// What a key event of the list does: Control and A down toggles the selection of every listed
// job; Delete down removes the selected jobs (both when all three are down).
struct DownloadsKeyAction {
    bool toggleSelectAll = false;
    bool removeSelected = false;
    friend bool operator==(const DownloadsKeyAction &, const DownloadsKeyAction &) = default;
};
DownloadsKeyAction downloadsKeyAction(bool controlDown, bool aDown, bool deleteDown);

// The selection after Control+A: none when anything is selected, else every listed job id.
std::vector<std::string> toggledSelectAll(const std::vector<std::string> &selected, const std::vector<std::string> &listedJobIds);

// The page's "Remove" button shows while any job is selected.
inline bool showsRemoveButton(std::size_t selectedCount)
{
    return selectedCount > 0;
}

// The page leaves its list for an empty area when there is no job and no tile store.
inline bool downloadsPageEmpty(std::size_t jobCount, std::size_t storeCount)
{
    return jobCount == 0 && storeCount == 0;
}

// The status line of an offline download's card: an interrupted job's red two lines, else its
// status description.
struct DownloadStatusLine {
    QString text;
    bool red = false;
    friend bool operator==(const DownloadStatusLine &, const DownloadStatusLine &) = default;
};
DownloadStatusLine downloadStatusLine(const JobCard &card);
inline constexpr const char *interruptedText = "Process failed due to connection interruption!! ";

// What the user is told when the server refuses to remove a download (its card stays).
std::string deletionFailedText(const std::string &jobId, const std::string &error);

// The red line under it for a copy the client fetched incompletely, from what was missed.
QString incompleteFetchLine(const std::string &reason);

// The tile store card's button: with a count text of "0" it deletes the store, else it empties
// it (the store stays).
enum class StoreButtonAction { DeleteStore, EmptyStore };
StoreButtonAction storeButtonAction(const QString &countText);
QString storeButtonTooltip(StoreButtonAction action);
// The count text: the kept count as decimal text, empty while it is unknown or unreadable.
QString tileCountText(const std::optional<std::int64_t> &count);
inline constexpr const char *totalTilesText = "Total Tiles";

// The download bar of a tile store card.
struct StoreProgressLook {
    bool shown = false;
    QString heading;
    // Attempted over maximum, 0 … 1.
    double value = 0;
    // The rounded percentage and "%".
    QString percentText;
    friend bool operator==(const StoreProgressLook &, const StoreProgressLook &) = default;
};
// Shown for the store named like the provider's, once the rounded percentage is not 0:
// "Download Completed" at 100, else "Downloading " + the map view's name + "'s map view data".
StoreProgressLook storeProgressLook(const std::optional<store::TileDownloadProgress> &progress, const std::string &storeName,
                                    const std::optional<std::string> &providerStore, const QString &mapViewName);
// The percentage of attempted over maximum tiles, to the nearest whole number.
int roundedTilePercent(const store::TileDownloadProgress &progress);

} // namespace jobs
