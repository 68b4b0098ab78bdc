#pragma once

// Baseline JPEG writing over libjpeg: quality, 1 x 1 sampling, and the source's EXIF segment
// and colour profile.

#include <QByteArray>
#include <QImage>

#include <optional>

namespace admin {

struct JpegMarkers {
    // The APP1 body, "Exif\0\0" and the TIFF data; empty for none.
    QByteArray exif;
    // The ICC profile; empty for none.
    QByteArray iccProfile;
};

// The EXIF segment and ICC profile of JPEG file bytes; empty for other bytes.
JpegMarkers readJpegMarkers(const QByteArray &bytes);

// `image` (drawn on white where it is transparent) as a baseline JPEG; none when libjpeg fails.
std::optional<QByteArray> writeBaselineJpeg(const QImage &image, int quality, const JpegMarkers &markers);

} // namespace admin
