#pragma once

// The state of one profile photo control, without a display: the session model it was made
// with, the picture chosen in it, hovered and busy, and the photo change from the file dialog
// to the server's answer.

#include "admin/profile/profile_picture.h"
#include "api/session/session_model.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace api {
struct UpdateProfileParameters;
}

namespace admin {

class ProfilePhotoState final : public QObject {
    Q_OBJECT
public:
    // Sends the new picture; the default dispatches api::updateProfile.
    using ProfileUpdater = std::function<void(api::UpdateProfileParameters parameters)>;

    // Takes the session store's current model once.
    explicit ProfilePhotoState(QObject *parent = nullptr);

    const api::SessionModel &model() const { return m_model; }
    std::optional<QUrl> pictureAddress() const { return profilePictureAddress(m_chosen, m_model); }
    PictureSource source() const { return pictureSource(pictureAddress()); }
    // A photo change is between the chosen file and the server's answer.
    bool busy() const { return m_running > 0; }
    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    // Shows `picture` from now on (a change made in another control).
    void setChosenPicture(const QUrl &picture);

    // Called with the new address after a successful change.
    std::function<void(const QUrl &picture)> onPictureChanged;
    void setProfileUpdater(ProfileUpdater updater) { m_updater = std::move(updater); }

    // The whole change: the file dialog, then changePhotoFromFile with the chosen path.
    QCoro::Task<void> choosePhoto(QWidget *context);
    // Reads the file, makes the JPEG and sends it. A file that cannot be read posts an
    // unknown-error notification; bytes that are no image send nothing.
    void changePhotoFromFile(const QString &path);

Q_SIGNALS:
    void changed();

private:
    void finishChange(bool succeeded, const QString &dataUrl);

    api::SessionModel m_model;
    std::optional<QUrl> m_chosen;
    bool m_hovered = false;
    // Changes sent and not yet answered: two overlapping changes keep busy until both ended.
    int m_running = 0;
    ProfileUpdater m_updater;
};

} // namespace admin
