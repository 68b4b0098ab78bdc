/*
 * Turns the page's inputs into the values it displays or acts on. The functions keep no state and
 * depend only on their arguments, so they can be called in any order. A tile store's card chains
 * some of them: tileCountText makes the count text, storeButtonAction reads that text back to
 * choose the action, and storeButtonTooltip names it.
 */
#include "jobs/downloads_page_rules.h"

#include "jobs/job_card_rules.h"

#include <algorithm>
#include <cmath>

namespace jobs {

DownloadsKeyAction downloadsKeyAction(bool controlDown, bool aDown, bool deleteDown)
{
    return {.toggleSelectAll = controlDown && aDown, .removeSelected = deleteDown};
}

std::vector<std::string> toggledSelectAll(const std::vector<std::string> &selected, const std::vector<std::string> &listedJobIds)
{
    // A partial selection is cleared, not completed: with 2 of 5 jobs selected, the first press
    // selects none and the second all 5.
    if (!selected.empty())
        return {};
    return listedJobIds;
}

DownloadStatusLine downloadStatusLine(const JobCard &card)
{
    if (card.status == miravolt_api::JobStatus_Interrupted || card.status == miravolt_api::JobStatus_InterruptedWithError)
        return {QString::fromLatin1(interruptedText) + QStringLiteral("\nJob ID ") + QString::fromStdString(card.jobId), true};
    return {QString::fromStdString(card.statusDescription), false};
}

std::string deletionFailedText(const std::string &jobId, const std::string &error)
{
    return "The download " + jobId + " could not be removed: " + error;
}

QString incompleteFetchLine(const std::string &reason)
{
    return QStringLiteral("The downloaded copy is incomplete: ") + QString::fromStdString(reason);
}

StoreButtonAction storeButtonAction(const QString &countText)
{
    // The comparison is with the exact text, so the empty text of an unknown count gives
    // EmptyStore and the store is not deleted.
    return countText == QLatin1String("0") ? StoreButtonAction::DeleteStore : StoreButtonAction::EmptyStore;
}

QString storeButtonTooltip(StoreButtonAction action)
{
    return action == StoreButtonAction::DeleteStore ? QStringLiteral("Delete Store") : QStringLiteral("Empty Store");
}

QString tileCountText(const std::optional<std::int64_t> &count)
{
    return count ? QString::number(*count) : QString();
}

int roundedTilePercent(const store::TileDownloadProgress &progress)
{
    // lround takes halves away from zero, so 0.4 gives 0, which hides the bar, and 99.5 gives 100.
    return int(std::lround(progress.percentageProgress()));
}

StoreProgressLook storeProgressLook(const std::optional<store::TileDownloadProgress> &progress, const std::string &storeName,
                                    const std::optional<std::string> &providerStore, const QString &mapViewName)
{
    if (!progress || !providerStore || *providerStore != storeName)
        return {};
    // The rounded number decides visibility, heading and text together, so these three agree.
    const int percent = roundedTilePercent(*progress);
    if (percent == 0)
        return {};
    StoreProgressLook look;
    look.shown = true;
    look.heading = percent == 100 ? QStringLiteral("Download Completed")
                                  : QStringLiteral("Downloading ") + mapViewName + QStringLiteral("'s map view data");
    // The bar uses the unrounded ratio, so 50 of 200 tiles gives 0.25. A maximum of 0 would divide
    // by zero and gives 0 instead; the clamp holds the bar at 1 if attempts exceed the maximum.
    look.value = progress->maxTiles > 0 ? std::clamp(double(progress->attemptedTiles()) / double(progress->maxTiles), 0.0, 1.0) : 0;
    look.percentText = QString::number(percent) + QLatin1Char('%');
    return look;
}

} // namespace jobs
