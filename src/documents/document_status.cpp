/*
 * Maps three separate status enums to icon values: the server's upload status, the server's job
 * status and the local upload task's status. For the two upload enums a colour function comes
 * first and the icon function takes its colour from it, so a caller that needs just the colour
 * gets the one the icon has. Job icons set their colours inline, where the job type counts too.
 * Blinking marks states that are waiting, paused or running; finished and failed ones stay still.
 * An empty optional means that the state has no icon.
 */
#include "documents/document_status.h"

namespace documents {

namespace {

StatusIcon still(StatusGlyph glyph, QRgb color, std::string tooltip = {})
{
    return StatusIcon{glyph, color, false, kStatusIconSize, std::move(tooltip)};
}

StatusIcon blinking(StatusGlyph glyph, QRgb color, std::string tooltip = {})
{
    return StatusIcon{glyph, color, true, kStatusIconSize, std::move(tooltip)};
}

} // namespace

QString statusGlyphName(StatusGlyph glyph)
{
    switch (glyph) {
    case StatusGlyph::cloudDone:
        return QStringLiteral("cloud_done");
    case StatusGlyph::cloudUpload:
        return QStringLiteral("cloud_upload");
    case StatusGlyph::cloudDownload:
        return QStringLiteral("cloud_download");
    case StatusGlyph::cloudOff:
        return QStringLiteral("cloud_off");
    case StatusGlyph::inbox:
        return QStringLiteral("inbox");
    case StatusGlyph::pauseCircleOutline:
        return QStringLiteral("pause_circle_outline");
    case StatusGlyph::errorOutline:
        return QStringLiteral("error_outline");
    }
    // Reached only by a value outside the enum, since each enumerator returns above; a new
    // enumerator without a case would also end up here as an inbox.
    return QStringLiteral("inbox");
}

std::optional<QRgb> apiUploadStatusColor(miravolt_api::UploadStatus status)
{
    switch (status) {
    case miravolt_api::UploadStatus_Completed:
        return statusColors::lightGreen;
    case miravolt_api::UploadStatus_Uploading:
    case miravolt_api::UploadStatus_Received:
        return statusColors::blue;
    case miravolt_api::UploadStatus_Error:
        return statusColors::red;
    case miravolt_api::UploadStatus_NotStarted:
        return statusColors::grey300;
    // A protobuf enum can hold numbers that no case names, so this also covers a status unknown to
    // this switch; callers get no colour.
    default:
        return std::nullopt;
    }
}

std::optional<StatusIcon> uploadStatusIcon(miravolt_api::UploadStatus status)
{
    const QRgb color = apiUploadStatusColor(status).value_or(statusColors::blueGrey);
    switch (status) {
    case miravolt_api::UploadStatus_Completed:
        return still(StatusGlyph::cloudDone, color);
    case miravolt_api::UploadStatus_Uploading:
    case miravolt_api::UploadStatus_Received:
        return blinking(StatusGlyph::cloudUpload, color);
    case miravolt_api::UploadStatus_Error:
        return still(StatusGlyph::cloudOff, color);
    case miravolt_api::UploadStatus_NotStarted:
        return blinking(StatusGlyph::inbox, color);
    // A status without a case gives no icon at all, whatever colour was chosen above.
    default:
        return std::nullopt;
    }
}

std::optional<StatusIcon> processingTaskStatusIcon(miravolt_api::JobStatus status, miravolt_api::JobType type,
                                                   const std::string &tooltip)
{
    using namespace miravolt_api;
    switch (status) {
    case JobStatus_Paused:
        return blinking(StatusGlyph::pauseCircleOutline, statusColors::grey300, tooltip);
    case JobStatus_Invalid:
        return still(StatusGlyph::errorOutline, statusColors::red, tooltip);
    case JobStatus_CompletedWithError:
    case JobStatus_InterruptedWithError:
        // A failed job shows only when it adds a document; a failed download gives no icon, even
        // if the caller passed a tooltip.
        if (type == JobType_AddDocument)
            return still(StatusGlyph::cloudOff, statusColors::red, tooltip);
        return std::nullopt;
    case JobStatus_Queued:
    case JobStatus_Scheduled:
        return blinking(StatusGlyph::inbox, statusColors::grey300, tooltip);
    case JobStatus_Processing:
        // The direction picks the glyph: fetching shows the download cloud, adding the upload
        // cloud. Other job types run without an icon.
        if (type == JobType_DownloadDocument)
            return blinking(StatusGlyph::cloudDownload, statusColors::blue, tooltip);
        if (type == JobType_AddDocument)
            return blinking(StatusGlyph::cloudUpload, statusColors::blue, tooltip);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<QRgb> uploadTaskStatusColor(UploadTaskStatus status)
{
    switch (status) {
    case UploadTaskStatus::enqueued:
    case UploadTaskStatus::paused:
        return statusColors::grey300;
    case UploadTaskStatus::running:
        return statusColors::blue;
    case UploadTaskStatus::complete:
        return statusColors::lightGreen;
    case UploadTaskStatus::failed:
    case UploadTaskStatus::canceled:
        return statusColors::red;
    case UploadTaskStatus::undefined:
        break;
    }
    return std::nullopt;
}

std::optional<StatusIcon> uploadTaskStatusIcon(UploadTaskStatus status)
{
    // Empty only for undefined or a value outside the enum. Each case below that reads *color must
    // therefore have a colour in uploadTaskStatusColor, because dereferencing an empty optional is
    // undefined behaviour.
    const std::optional<QRgb> color = uploadTaskStatusColor(status);
    switch (status) {
    case UploadTaskStatus::enqueued:
        return blinking(StatusGlyph::inbox, *color);
    case UploadTaskStatus::running:
        return blinking(StatusGlyph::cloudUpload, *color);
    case UploadTaskStatus::complete:
        return still(StatusGlyph::cloudDone, *color);
    case UploadTaskStatus::failed:
    case UploadTaskStatus::canceled:
        return still(StatusGlyph::cloudOff, *color);
    case UploadTaskStatus::paused:
        return blinking(StatusGlyph::pauseCircleOutline, *color);
    case UploadTaskStatus::undefined:
        break;
    }
    return std::nullopt;
}

} // namespace documents
