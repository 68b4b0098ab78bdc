#pragma once

// The "Security" tab of an asset type's page: the users on the left and the groups on the
// right, each with an "Assets" and an "Actions" permission drop-down. It shows what
// SecurityPageState holds and hands it the user's choices.

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace meta {
class RecordController;
}

namespace admin {

class SecurityPageState;
struct SecurityPageDependencies;

// One side's table: "User" or "Group" with its name search, "Assets" and "Actions".
class SecurityDataGridView final : public QWidget {
    Q_OBJECT
public:
    SecurityDataGridView(SecurityPageState *state, bool isGroupGridView, bool gridMode, QWidget *parent = nullptr);

    void rebuild();
    QTableWidget *table() const { return m_table; }
    QLineEdit *filterBox() const { return m_filter; }

private:
    SecurityPageState *m_state;
    bool m_groups;
    bool m_grid;
    QWidget *m_searchButton = nullptr;
    QWidget *m_searchRow = nullptr;
    QLineEdit *m_filter = nullptr;
    QTableWidget *m_table = nullptr;
};

class SecurityPage final : public QWidget {
    Q_OBJECT
public:
    SecurityPage(std::shared_ptr<meta::RecordController> controller, int typeId, SecurityPageDependencies dependencies,
                 QWidget *parent = nullptr);
    ~SecurityPage() override;

    SecurityPageState *state() const { return m_state; }
    SecurityDataGridView *users() const { return m_users; }
    SecurityDataGridView *groups() const { return m_groups; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    SecurityPageState *m_state;
    QLabel *m_missing = nullptr;
    SecurityDataGridView *m_users = nullptr;
    SecurityDataGridView *m_groups = nullptr;
};

// Registers the page as the dedicated view "SecurityPage".
void installSecurityPage();

} // namespace admin
