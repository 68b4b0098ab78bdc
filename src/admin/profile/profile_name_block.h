#pragma once

#include <QWidget>

class QLabel;

namespace admin {

struct ProfileFacts;

// The user name (deep orange on a developer environment) over the organisation name, whose
// tooltip is the services id; the same in the panel and the compact card.
class ProfileNameBlock final : public QWidget {
    Q_OBJECT
public:
    explicit ProfileNameBlock(QWidget *parent = nullptr);
    void show(const ProfileFacts &facts);

    QLabel *userName() const { return m_user; }
    QLabel *organisationName() const { return m_organisation; }

private:
    QLabel *m_user;
    QLabel *m_organisation;
};

} // namespace admin
