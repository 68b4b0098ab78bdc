#pragma once

// The content of the dialog that applies a standard action to an action: the warning, the
// explanation and the six check-box rows of what the standard action may overwrite. The
// panel writes the choice into the command message it is given (its rules:
// OverwriteOptionsRules) and rebuilds its rows from the message after every change.

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;

namespace miravolt_api {
class ApplyStandardActionCommand;
} // namespace miravolt_api

namespace actions {

class OverwriteOptionsPanel final : public QWidget {
    Q_OBJECT

public:
    explicit OverwriteOptionsPanel(std::shared_ptr<miravolt_api::ApplyStandardActionCommand> command,
                                   QWidget *parent = nullptr);

    QLabel *warning() const { return m_warning; }
    QLabel *explanation() const { return m_explanation; }
    QFrame *box() const { return m_box; }
    // The rows in the order shown ("Select All" first); each tile holds one check box.
    const std::vector<QWidget *> &tiles() const { return m_tiles; }
    const std::vector<QCheckBox *> &checkBoxes() const { return m_checks; }
    // Whether the row's tile is drawn as selected.
    bool tileSelected(int row) const;

private:
    void rebuild();

    std::shared_ptr<miravolt_api::ApplyStandardActionCommand> m_command;
    QLabel *m_warning = nullptr;
    QLabel *m_explanation = nullptr;
    QFrame *m_box = nullptr;
    std::vector<QWidget *> m_tiles;
    std::vector<QCheckBox *> m_checks;
};

} // namespace actions
