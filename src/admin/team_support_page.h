#pragma once

// The "Support" page: the organisation's help desk in an embedded web view, signed in through
// the help desk's single sign-on with the user's services access token.

#include <QWidget>

#include <memory>

class QLabel;
class QStackedLayout;

namespace shell {
class EmbeddedWebView;
}

namespace admin {

class TeamSupportState;

class TeamSupportPage : public QWidget {
    Q_OBJECT

public:
    explicit TeamSupportPage(QWidget *parent = nullptr);
    ~TeamSupportPage() override;

    TeamSupportState *state() const { return m_state; }
    // The spinner over the web view (shown while a load runs).
    QWidget *spinner() const { return m_spinner; }
    // The text in place of the help desk; empty when the web view loads it.
    QString unavailableText() const;

private:
    void rebuild();

    TeamSupportState *m_state;
    std::unique_ptr<shell::EmbeddedWebView> m_view;
    QWidget *m_spinner = nullptr;
    QLabel *m_unavailable = nullptr;
};

} // namespace admin
