#pragma once

// The new-asset form of a New Asset run (NewAssetForm): the parent asset and the asset type
// picked in their hierarchies and, for a valuation type, "Proposed" or "Existing"; saved with
// its own tick (NewAssetTickButton). Every rule is commands::NewAssetFormModel's; the widgets
// only show it.

#include "commands/record_command.h"

#include <QWidget>

#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QRadioButton;

namespace commands {
class NewAssetFormModel;
}

namespace form {
class SimpleHierarchyInput;
}

namespace widgets {
class MiravoltTick;
class NotificationScope;
}

namespace actions {

// The save control of the form, inside its own notification scope (a failed save shows there):
// in the new brand look a "Save" button (primary inside a dialog) disabled while the command
// is sent; otherwise a tick, busy while it is sent.
class NewAssetTickButton final : public QWidget {
    Q_OBJECT
public:
    NewAssetTickButton(commands::NewAssetFormModel &model, bool inDialog, QWidget *parent = nullptr);

    QAbstractButton *button() const { return m_button; }
    // Null in the new brand look.
    widgets::MiravoltTick *tick() const { return m_tick; }
    widgets::NotificationScope *scope() const { return m_scope; }
    // What a press does: the save, its failure shown in the scope.
    void press();

private:
    void follow();

    commands::NewAssetFormModel &m_model;
    widgets::NotificationScope *m_scope = nullptr;
    QAbstractButton *m_button = nullptr;
    widgets::MiravoltTick *m_tick = nullptr;
};

class NewAssetForm final : public QWidget {
    Q_OBJECT
public:
    // `context` ran the command; `inDialog` when a dialog holds the form.
    NewAssetForm(commands::FormState form, commands::SendFunction send, QObject *context, bool inDialog,
                 QWidget *parent = nullptr);
    ~NewAssetForm() override;

    commands::NewAssetFormModel &model() { return *m_model; }
    form::SimpleHierarchyInput *parentInput() const { return m_parent; }
    form::SimpleHierarchyInput *typeInput() const { return m_type; }
    // The "Asset Status" field; hidden while the type is no valuation item.
    QWidget *statusField() const { return m_statusField; }
    const std::vector<QRadioButton *> &statusOptions() const { return m_options; }
    // The tick shown (the bar's inside a dialog, else the app bar's); null while the save
    // condition does not hold.
    NewAssetTickButton *tickButton() const;
    QAbstractButton *cancelButton() const { return m_cancel; }
    // The field frames, marked while their value differs from the start.
    QWidget *parentField() const { return m_parentField; }
    QWidget *typeField() const { return m_typeField; }

private:
    QWidget *field(const QString &caption, QWidget *input, QWidget **cover);
    void follow();
    void mark(QWidget *field, bool marked);

    std::unique_ptr<commands::NewAssetFormModel> m_model;
    bool m_inDialog;
    form::SimpleHierarchyInput *m_parent = nullptr;
    form::SimpleHierarchyInput *m_type = nullptr;
    QWidget *m_parentField = nullptr;
    QWidget *m_typeField = nullptr;
    QWidget *m_parentCover = nullptr;
    QWidget *m_typeCover = nullptr;
    QWidget *m_statusField = nullptr;
    std::vector<QRadioButton *> m_options;
    NewAssetTickButton *m_barTick = nullptr;
    NewAssetTickButton *m_appBarTick = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

// Installs the form behind commands::CommandDependencies::newAssetForm: in a dialog over the
// caller's navigator, sized by the screen as the command asks.
void installNewAssetForm();

} // namespace actions
