#pragma once

// The status icons of a document (the server's upload status, the local upload task, the
// server job that adds or fetches it) as plain values: which glyph, which colour, whether it
// blinks and the tooltip. The views draw them (statusIconWidget); the rules stay free of
// widgets.

#include "documents/files/transfer_tasks.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QColor>
#include <QString>

#include <optional>
#include <string>

namespace documents {

// The colours the icons use (Material shades).
namespace statusColors {
inline constexpr QRgb grey300 = 0xFFE0E0E0;
inline constexpr QRgb lightGreen = 0xFF8BC34A;
inline constexpr QRgb blue = 0xFF2196F3;
inline constexpr QRgb red = 0xFFF44336;
inline constexpr QRgb blueGrey = 0xFF607D8B;
} // namespace statusColors

enum class StatusGlyph { cloudDone, cloudUpload, cloudDownload, cloudOff, inbox, pauseCircleOutline, errorOutline };

// The Material icon name of the glyph ("cloud_done", …).
QString statusGlyphName(StatusGlyph glyph);

inline constexpr int kStatusIconSize = 22;
// A blinking icon wakes once in this many milliseconds.
inline constexpr int kStatusIconPeriodMs = 6000;

struct StatusIcon {
    StatusGlyph glyph = StatusGlyph::inbox;
    QRgb color = statusColors::grey300;
    bool blinking = false;
    int size = kStatusIconSize;
    // Shown when the pointer rests on the icon; empty for none.
    std::string tooltip;
    bool operator==(const StatusIcon &) const = default;
};

std::optional<QRgb> apiUploadStatusColor(miravolt_api::UploadStatus status);
// The server's upload status; blue grey where apiUploadStatusColor gives none.
std::optional<StatusIcon> uploadStatusIcon(miravolt_api::UploadStatus status);
// A server job's status, with the job's error text as tooltip.
std::optional<StatusIcon> processingTaskStatusIcon(miravolt_api::JobStatus status, miravolt_api::JobType type,
                                                   const std::string &tooltip);
std::optional<QRgb> uploadTaskStatusColor(UploadTaskStatus status);
// The local upload task's status.
std::optional<StatusIcon> uploadTaskStatusIcon(UploadTaskStatus status);

} // namespace documents
