#pragma once

// The inputs of the user, group and extension configuration forms: the two permission level
// drop-downs, the permission check lists of reports, facilities and groups, the warning row of
// a user without a services account, and the hosts of the extension configuration grid and
// the integration flows page. Their rules are in user_account_rules.h.

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace form {
class EnumerationInput;
}

namespace meta {
class FieldState;
class RecordController;
} // namespace meta

namespace custom_fields {

class PermissionCheckList;

// The field's enumeration drop-down whose choice goes through choosePermissionLevel; it is
// read-only as the field state says.
class ObjectPermissionField final : public QWidget {
    Q_OBJECT
public:
    explicit ObjectPermissionField(meta::FieldState &state, QWidget *parent = nullptr);

    form::EnumerationInput *input() const { return m_input; }

private:
    form::EnumerationInput *m_input;
};

// A column with one row per item of the list: its name at the start, its check box at the end;
// both dimmed, and the boxes not clickable, while the record's lock says "Read Only".
class PermissionCheckBoxField final : public QWidget {
    Q_OBJECT
public:
    PermissionCheckBoxField(std::shared_ptr<meta::RecordController> controller, std::string fieldName,
                            QWidget *parent = nullptr);
    ~PermissionCheckBoxField() override;

    PermissionCheckList &list() const { return *m_list; }
    const std::vector<QLabel *> &names() const { return m_names; }
    const std::vector<QCheckBox *> &checkBoxes() const { return m_checks; }

private:
    void rebuildRows();
    void showItems();

    std::unique_ptr<PermissionCheckList> m_list;
    QVBoxLayout *m_column;
    std::vector<QWidget *> m_rows;
    std::vector<QLabel *> m_names;
    std::vector<QCheckBox *> m_checks;
    bool m_rebuildQueued = false;
};

// A red warning icon and the red text "No valid email"; it shows no value and writes nothing.
class ServiceErrorRow final : public QWidget {
    Q_OBJECT
public:
    explicit ServiceErrorRow(QWidget *parent = nullptr);
};

// The extension configuration grid of the field's state in a column of one element.
class ExtensionConfigurationFields final : public QWidget {
    Q_OBJECT
public:
    explicit ExtensionConfigurationFields(meta::FieldState &state, QWidget *parent = nullptr);
};

// The integration flows page in a box 250 high, whatever the page holds.
class ConnectionFlowsFields final : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxHeight = 250;
    explicit ConnectionFlowsFields(QWidget *parent = nullptr);
};

// Installs the builders of these inputs by the positions of their configurations.
void installUserAccountInputs();

} // namespace custom_fields
