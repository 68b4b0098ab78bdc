#pragma once

// The save control of one open record: the status tick (busy while an operation runs, broken
// after a failed save) or, under the new brand, the "Save" text button, with a badge of the
// change count while it is known. Pressing first ends the edit of the focused input, then
// starts the save. Beside it, the "Tasks" button that opens the task drawer of the page.

#include "form/record_page_rules.h"
#include "widgets/buttons/miravolt_tick.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

namespace meta {
class RecordController;
}

namespace form {

using SaveAction = std::function<void(std::shared_ptr<meta::RecordController> controller)>;

// The rules of the control over the controller's current state.
SaveControlRules saveControlRulesOf(const meta::RecordController &controller, bool completionForm, bool workstation);

// The end drawer of the page a widget lies in (the task drawer); installed by the shell.
struct EndDrawerAccess {
    std::function<bool(const QWidget *context)> hasEndDrawer;
    std::function<void(QWidget *context)> openEndDrawer;
};
EndDrawerAccess setEndDrawerAccess(EndDrawerAccess access);
bool hasEndDrawer(const QWidget *context);
void openEndDrawer(QWidget *context);

// The change count in a small round badge at the top right of the widget it covers; it lets
// every press through.
class IconOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit IconOverlay(QWidget *parent);
    void setCount(std::optional<std::size_t> count);
    std::optional<std::size_t> count() const { return m_count; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<std::size_t> m_count;
};

class SaveRecordButton final : public QWidget {
    Q_OBJECT
public:
    SaveRecordButton(std::shared_ptr<meta::RecordController> controller, SaveAction save, bool completionForm,
                     bool enabled, QWidget *parent = nullptr);
    ~SaveRecordButton() override;

    // The text button of the new brand in the dialog style (inside a dialog's bar).
    void setDialogStyle(bool dialogStyle);
    // Whether the control may save at all (the save-or-tasks choice's enablement).
    void setSaveEnabled(bool enabled);

    const SaveControlRules &rules() const { return m_rules; }
    // The tick of the classic control; null under the new brand.
    widgets::MiravoltTick *tick() const { return m_tick; }
    // The classic icon button; null under the new brand.
    QToolButton *tickButton() const { return m_tickButton; }
    // The "Save" text button of the new brand; null under the classic theme and for a
    // financial utility.
    QAbstractButton *textButton() const { return m_textButton; }
    // The change count the badge shows; none while it is not known.
    std::optional<std::size_t> badge() const { return m_rules.nChanges; }
    QColor colour() const;
    void press();

private:
    void update();
    void rebuild();

    std::shared_ptr<meta::RecordController> m_controller;
    SaveAction m_save;
    bool m_completionForm;
    bool m_enabled;
    bool m_dialogStyle = false;
    SaveControlRules m_rules;
    // The look the control was built for: brand, colour, text-button enablement.
    std::optional<std::tuple<bool, bool, bool>> m_builtFor;
    QPointer<QToolButton> m_tickButton;
    QPointer<widgets::MiravoltTick> m_tick;
    QPointer<QAbstractButton> m_textButton;
    QPointer<QWidget> m_control;
    IconOverlay *m_overlay = nullptr;
    int m_subscription = -1;
};

// The "Tasks" button: opens the end drawer of the page.
class OpenDrawerButton final : public QWidget {
    Q_OBJECT
public:
    explicit OpenDrawerButton(QWidget *parent = nullptr);
};

// The save control and the "Tasks" button as the save-or-tasks choice wants them: outside a
// dialog a save control that would be disabled is not shown at all.
class SaveOrOpenDrawerButton final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        SaveAction save;
        bool completionForm = false;
        bool changesAreRequiredToSubmit = true;
        bool inDialog = false;
    };
    SaveOrOpenDrawerButton(std::shared_ptr<meta::RecordController> controller, Options options, QWidget *parent = nullptr);
    ~SaveOrOpenDrawerButton() override;

    SaveControlRules::Choice choice() const { return m_choice; }
    SaveRecordButton *saveButton() const { return m_saveButton; }
    OpenDrawerButton *tasksButton() const { return m_tasksButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void update();

    std::shared_ptr<meta::RecordController> m_controller;
    Options m_options;
    std::optional<std::pair<SaveControlRules::Choice, bool>> m_builtFor;
    SaveControlRules::Choice m_choice = SaveControlRules::Choice::Nothing;
    QPointer<SaveRecordButton> m_saveButton;
    QPointer<OpenDrawerButton> m_tasksButton;
    int m_subscription = -1;
};

} // namespace form
