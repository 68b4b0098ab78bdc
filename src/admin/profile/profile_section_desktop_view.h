#pragma once

// The profile panel of the profile menu: the photo in edit mode with the name block, the
// connection tile with "Switch database" and the account tile with "Support", "Help",
// "About Miravolt", "Settings" and "Sign out". It follows the session store and the network
// status while it is open; nothing is drawn without a services profile.

#include "admin/profile/profile_section_rules.h"
#include "admin/profile/profile_section_state.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace widgets {
class GlyphIcon;
}

namespace admin {

class ProfileNameBlock;
class ProfilePhoto;

class ProfileSectionDesktopView final : public QWidget {
    Q_OBJECT
public:
    // The pages open on `parentContext`; `onPictureChanged` hears of a photo changed in the
    // panel. Unset members of `actions` take the running client's (the routes, the session
    // store's actions, closing the topmost profile menu).
    ProfileSectionDesktopView(QWidget *parentContext, std::function<void(const QUrl &picture)> onPictureChanged,
                              QWidget *parent = nullptr, ProfileActions actions = {});

    ProfileSectionState &state() { return *m_state; }
    ProfilePhoto *photo() const { return m_photo; }
    ProfileNameBlock *nameBlock() const { return m_name; }
    // The entry's button while it is shown, else null.
    QAbstractButton *entryButton(ProfileEntry entry) const;
    // The connection tile's label and value texts as shown.
    std::vector<std::pair<QString, QString>> shownConnectionRows() const;
    // The name of the "Switch database" icon shown.
    QString shownConnectivityIcon() const { return m_connectivityIcon; }

private:
    void refresh();
    QWidget *buildConnectionTile();
    QWidget *buildAccountTile();

    QPointer<QWidget> m_parentContext;
    ProfileSectionState *m_state;
    QWidget *m_card;
    ProfilePhoto *m_photo;
    ProfileNameBlock *m_name;
    QVBoxLayout *m_tiles;
    QWidget *m_connectionTile = nullptr;
    QWidget *m_accountTile = nullptr;
    std::map<ProfileEntry, QPointer<QAbstractButton>> m_buttons;
    std::vector<std::pair<QString, QString>> m_connectionRows;
    QString m_connectivityIcon;
};

// The running client's actions of a panel opened from `parentContext`.
ProfileActions defaultProfileActions(QWidget *parentContext, ProfileActions given = {});

} // namespace admin
