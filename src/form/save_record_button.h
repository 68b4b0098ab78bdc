#pragma once

// The save control of one open record: the status tick (busy while an operation runs, broken
// after a failed save) with a badge of the change count, or the "Save" text button of the
// new brand. Pressing first ends the edit of the focused input, then starts the save.

#include "form/record_page_rules.h"

#include <QPointer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace meta {
class RecordController;
}

namespace widgets {
class MiravoltTick;
}

namespace form {

using SaveAction = std::function<void(std::shared_ptr<meta::RecordController> controller)>;

// The rules of the control over the controller's current state.
SaveControlRules saveControlRulesOf(const meta::RecordController &controller, bool completionForm, bool workstation);

class SaveRecordButton final : public QToolButton {
    Q_OBJECT
public:
    SaveRecordButton(std::shared_ptr<meta::RecordController> controller, SaveAction save, bool completionForm,
                     bool enabled, QWidget *parent = nullptr);
    ~SaveRecordButton() override;

    const SaveControlRules &rules() const { return m_rules; }
    widgets::MiravoltTick *tick() const { return m_tick; }
    // The change count the badge shows; none while it is not known.
    std::optional<std::size_t> badge() const { return m_rules.nChanges; }
    void press();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void update();

    std::shared_ptr<meta::RecordController> m_controller;
    SaveAction m_save;
    bool m_completionForm;
    bool m_enabled;
    SaveControlRules m_rules;
    widgets::MiravoltTick *m_tick;
    int m_subscription = -1;
};

} // namespace form
