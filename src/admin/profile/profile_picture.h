#pragma once

// The profile picture without a display: where the shown picture comes from, the in-memory
// image of a data address, the JPEG body the client stores, and the file dialog that picks a
// new photo. The services administration page uses the same helpers for the organisation's
// picture.

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace api {
class SessionModel;
}

namespace admin {

// The image asset shown when there is no picture that can be shown.
inline constexpr auto defaultAvatarAsset = ":/images/avatar.png";

enum class PictureSource {
    // Fetched from its "https" address.
    Network,
    // Decoded from its "data" address.
    Memory,
    // The default avatar.
    Asset,
};

// The picture chosen in the control when there is one, else the profile's ProfilePicture
// when it is a text that parses as an address; none otherwise.
std::optional<QUrl> profilePictureAddress(const std::optional<QUrl> &chosen, const api::SessionModel &model);
// An address from a stored text: none for an empty or unparsable text.
std::optional<QUrl> pictureAddressOf(const QString &text);

// "https" from the network, "data" from memory when it decodes to an image, anything else
// (also "http" and no address) the default avatar.
PictureSource pictureSource(const std::optional<QUrl> &address);

// The image the data address holds: the base64 after its first comma, decoded. A null image
// for a data address without a comma, with invalid base64 or with bytes that are no image.
// Throws std::invalid_argument "Unsupported data url" for any other scheme.
QImage makeMemoryImageFromDataUrl(const QUrl &address);

// The base64 text (standard alphabet, padded) of a baseline JPEG at quality 80 made from the
// image file `bytes`, at the same pixel size, transparency laid on white, every component
// sampled 1 x 1, the source's EXIF segment and colour profile carried over; none when the
// bytes are not an image.
std::optional<QString> getBase64EncodedResizedImageString(const QByteArray &bytes);

// "data:image/jpeg;base64," and the base64 text.
QString jpegDataUrl(const QString &base64);

// The file-open dialog over every image file extension of the supported content types; the
// chosen path, none when cancelled. It asks widgets::fileChooser(), which tests replace.
QCoro::Task<std::optional<QString>> chooseFileDesktop(QWidget *context);

} // namespace admin
