/*
 * Tracks one photo control and carries a new photo from the chosen file to the server.
 * choosePhoto() waits for a path, and changePhotoFromFile() encodes the file and hands it to the
 * updater, whose answer arrives in finishChange(). Both exits before sending lower the running
 * count themselves; after sending, finishChange() does it.
 */
#include "admin/profile/profile_photo_state.h"

#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"

#include <QFile>
#include <QPointer>

namespace admin {

ProfilePhotoState::ProfilePhotoState(QObject *parent) : QObject(parent), m_model(api::sessionStore().model())
{
    m_updater = [](api::UpdateProfileParameters parameters) { api::updateProfile.dispatch(std::move(parameters)); };
}

void ProfilePhotoState::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    Q_EMIT changed();
}

void ProfilePhotoState::setChosenPicture(const QUrl &picture)
{
    m_chosen = picture;
    Q_EMIT changed();
}

QCoro::Task<void> ProfilePhotoState::choosePhoto(QWidget *context)
{
    // The control may be destroyed while the dialog is open, so after the co_await members are
    // reached only through this guard.
    QPointer<ProfilePhotoState> self(this);
    const std::optional<QString> path = co_await chooseFileDesktop(context);
    if (!self || !path)
        co_return;
    self->changePhotoFromFile(*path);
}

void ProfilePhotoState::changePhotoFromFile(const QString &path)
{
    ++m_running;
    Q_EMIT changed();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const std::string message = "The file " + path.toStdString() + " cannot be read: " + file.errorString().toStdString();
        --m_running;
        Q_EMIT changed();
        meta::sendNotification(meta::UnknownErrorNotification::of(
            std::make_shared<meta::Err>(meta::ErrStatusCode::failed_precondition, message)));
        return;
    }
    const std::optional<QString> base64 = getBase64EncodedResizedImageString(file.readAll());
    if (!base64) {
        --m_running;
        Q_EMIT changed();
        return;
    }
    const QString dataUrl = jpegDataUrl(*base64);
    QPointer<ProfilePhotoState> self(this);
    api::UpdateProfileParameters parameters;
    // The same address is sent and, on success, shown, so no download is needed to display the new
    // photo.
    parameters.profilePicture = dataUrl.toStdString();
    // The answer may come after this object is gone; it is then dropped.
    parameters.onResult = [self, dataUrl](const meta::Result<api::EmptyResponse> &result) {
        if (self)
            self->finishChange(!result.isFailure(), dataUrl);
    };
    m_updater(std::move(parameters));
}

void ProfilePhotoState::finishChange(bool succeeded, const QString &dataUrl)
{
    if (m_running > 0)
        --m_running;
    // On failure m_chosen is left alone, so the previous picture stays.
    if (succeeded) {
        m_chosen = QUrl(dataUrl);
        // Runs before changed(), with m_chosen already set, so the callback sees the new address
        // in pictureAddress().
        if (onPictureChanged)
            onPictureChanged(*m_chosen);
    }
    Q_EMIT changed();
}

} // namespace admin

#include "moc_profile_photo_state.cpp"
