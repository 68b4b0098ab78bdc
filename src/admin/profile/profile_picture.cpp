/*
 * Decides which picture a profile shows and converts pictures between files, JPEG bytes and data
 * addresses. A stored or chosen address is classified by pictureSource(), which tries out the
 * decoding of a data address. In the other direction, a picked file's bytes are decoded, written
 * anew as a JPEG and returned as the base64 text that jpegDataUrl() turns into an address.
 */
#include "admin/profile/profile_picture.h"

#include "admin/profile/jpeg_writer.h"
#include "api/session/session_model.h"
#include "meta/json/supported_content_type.h"
#include "widgets/files/file_chooser.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

#include <stdexcept>

namespace admin {

std::optional<QUrl> pictureAddressOf(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QUrl address(text, QUrl::StrictMode);
    if (!address.isValid())
        return std::nullopt;
    return address;
}

std::optional<QUrl> profilePictureAddress(const std::optional<QUrl> &chosen, const api::SessionModel &model)
{
    // A picture chosen in the control wins over the model.
    if (chosen)
        return chosen;
    const auto &services = model.servicesSession();
    if (!services || !services->profile() || !services->profile()->profilePicture)
        return std::nullopt;
    return pictureAddressOf(QString::fromStdString(*services->profile()->profilePicture));
}

PictureSource pictureSource(const std::optional<QUrl> &address)
{
    if (!address)
        return PictureSource::Asset;
    const QString scheme = address->scheme();
    if (scheme == QLatin1String("https"))
        return PictureSource::Network;
    // The scheme test must come first, because the decoder throws for any scheme but "data".
    if (scheme == QLatin1String("data") && !makeMemoryImageFromDataUrl(*address).isNull())
        return PictureSource::Memory;
    return PictureSource::Asset;
}

QImage makeMemoryImageFromDataUrl(const QUrl &address)
{
    if (address.scheme() != QLatin1String("data"))
        throw std::invalid_argument("Unsupported data url");
    // For "data:image/png;base64,AAAA" the path is "image/png;base64,AAAA" and pieces[1] is
    // "AAAA". The part before the comma is not examined; the image format is detected from the
    // decoded bytes.
    const QStringList pieces = address.path(QUrl::FullyDecoded).split(QLatin1Char(','));
    if (pieces.size() < 2)
        return QImage();
    // Without the abort option, invalid characters would be skipped and damaged text decoded to
    // other bytes.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(pieces[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QImage();
    return QImage::fromData(*decoded);
}

std::optional<QString> getBase64EncodedResizedImageString(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The EXIF segment goes along, orientation and all: the pixels stay as they are stored.
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    JpegMarkers markers = readJpegMarkers(bytes);
    // readJpegMarkers() finds nothing in a source that is not a JPEG, so the profile then comes
    // from the colour space of the decoded image.
    if (markers.iccProfile.isEmpty() && image.colorSpace().isValid())
        markers.iccProfile = image.colorSpace().iccProfile();
    const std::optional<QByteArray> jpeg = writeBaselineJpeg(image, 80, markers);
    // The result is decoded once as a check, so a JPEG that cannot be read back is never returned.
    if (!jpeg || QImage::fromData(*jpeg, "JPEG").isNull())
        return std::nullopt;
    return QString::fromLatin1(jpeg->toBase64());
}

QString jpegDataUrl(const QString &base64)
{
    return QStringLiteral("data:image/jpeg;base64,") + base64;
}

QCoro::Task<std::optional<QString>> chooseFileDesktop(QWidget *context)
{
    QStringList extensions;
    // The extensions come from the list of supported content types, so a type added there appears
    // in the dialog too.
    for (const std::string &extension : meta::SupportedContentType::allImageFileExtensions())
        extensions << QString::fromStdString(extension);
    co_return co_await widgets::fileChooser().chooseFile(context, extensions);
}

} // namespace admin
