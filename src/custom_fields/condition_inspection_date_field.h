#pragma once

// The inspection date of an asset or a defect: the record form's date-time input whose picks
// go through the inspection date's change handler (condition_inspection_date_flow.h), and the
// confirmation dialog it opens.

#include <QPointer>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QRadioButton;

namespace form {
class DateTimeInput;
class LocalDateTime;
} // namespace form

namespace meta {
class FieldState;
}

namespace custom_fields {

class InspectionDateConfirmation;
struct InspectionDateDialogs;

// The confirmation: the Markdown message, the two choices and "Cancel" and "Ok", at most 40 %
// of the window `context` lies in wide. It closes itself when its state is done.
class ConditionInspectionConfirmationDialog final : public QWidget {
    Q_OBJECT
public:
    ConditionInspectionConfirmationDialog(std::shared_ptr<InspectionDateConfirmation> confirmation, QWidget *context,
                                          QWidget *parent = nullptr);
    ~ConditionInspectionConfirmationDialog() override;

    InspectionDateConfirmation &confirmation() const { return *m_confirmation; }
    QLabel *message() const { return m_message; }
    QRadioButton *createNewChoice() const { return m_createNew; }
    QRadioButton *changeDateChoice() const { return m_changeDate; }
    QWidget *cancelButton() const { return m_cancel; }
    QWidget *okButton() const { return m_ok; }

private:
    void refresh();

    std::shared_ptr<InspectionDateConfirmation> m_confirmation;
    QLabel *m_message;
    QButtonGroup *m_choices;
    QRadioButton *m_createNew;
    QRadioButton *m_changeDate;
    QHBoxLayout *m_buttonRow;
    QPointer<QWidget> m_cancel;
    QPointer<QWidget> m_ok;
};

// The dialogs of the flow on the navigator nearest to `context`.
InspectionDateDialogs inspectionDateDialogs(QWidget *context);

class ConditionInspectionField final : public QWidget {
    Q_OBJECT
public:
    // Read-only on a form where every pick would change nothing.
    ConditionInspectionField(meta::FieldState &fieldState, QWidget *parent = nullptr);

    form::DateTimeInput *input() const { return m_input; }
    bool picksDropped() const { return m_picksDropped; }
    // A picked (or cleared) date, as the input hands it over.
    void picked(const form::LocalDateTime &value);

private:
    meta::FieldState &m_fieldState;
    form::DateTimeInput *m_input;
    bool m_picksDropped = false;
};

} // namespace custom_fields
