#pragma once

// The compact profile card at the top of the narrow dashboard: the photo in edit mode, the
// name block and, bottom right, the database of a non-production session. It keeps the
// session model it was made with.

#include "admin/profile/profile_section_rules.h"

#include <QWidget>

class QLabel;

namespace admin {

class ProfileNameBlock;
class ProfilePhoto;

class ProfileSectionMobileView final : public QWidget {
    Q_OBJECT
public:
    explicit ProfileSectionMobileView(QWidget *parent = nullptr);

    const ProfileFacts &facts() const { return m_facts; }
    ProfilePhoto *photo() const { return m_photo; }
    ProfileNameBlock *nameBlock() const { return m_name; }
    // The database label; null when none is shown.
    QLabel *databaseLabel() const { return m_database; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ProfileFacts m_facts;
    QWidget *m_card = nullptr;
    ProfilePhoto *m_photo = nullptr;
    ProfileNameBlock *m_name = nullptr;
    QLabel *m_database = nullptr;
};

} // namespace admin
