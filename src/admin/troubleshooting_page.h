#pragma once

// The "Troubleshooting" page: two repairs and the folders, program arguments and hosts as
// selectable text for the help desk.

#include "admin/troubleshooting_rules.h"

#include <QWidget>

class QGridLayout;
class QLabel;

namespace admin {

class TroubleShootingPage : public QWidget {
    Q_OBJECT

public:
    explicit TroubleShootingPage(QWidget *parent = nullptr);

    // The table as shown: label then value, one pair a row.
    std::vector<std::pair<QString, QString>> shownRows() const;

    // The buttons' actions.
    void resetSettings();
    void clearCachedData();

Q_SIGNALS:
    // The clearing chosen with "Clear Data" has ended (tests).
    void cachedDataCleared();

private:
    void rebuildTroubleShootingTable();

    TroubleShootingFolders m_folders;
    QGridLayout *m_table;
    QWidget *m_developmentButtons;
};

} // namespace admin
