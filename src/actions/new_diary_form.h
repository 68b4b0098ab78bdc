#pragma once

// The form of "New Diary" (NewDiaryForm): the note's text, its author and creation date, and
// "Save"; every rule is NewDiaryFormModel's.

#include "commands/record_command.h"

#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace widgets {
class ButtonsBar;
}

namespace actions {

class NewDiaryFormModel;

class NewDiaryForm final : public QWidget {
    Q_OBJECT

public:
    // `desktop`: the app bar shows the close button, else the check button.
    NewDiaryForm(miravolt_api::ObjectKey action, commands::FormState form, commands::SendFunction send, bool desktop,
                 QWidget *parent = nullptr);
    ~NewDiaryForm() override;

    NewDiaryFormModel &model() { return *m_model; }
    QPlainTextEdit *contentInput() const { return m_content; }
    QWidget *contentField() const { return m_contentField; }
    QLineEdit *createdByInput() const { return m_createdBy; }
    QLineEdit *createdAtInput() const { return m_createdAt; }
    QAbstractButton *saveButton() const;
    QAbstractButton *cancelButton() const;
    QAbstractButton *backButton() const { return m_back; }
    // The close button on desktop, else the check button.
    QAbstractButton *appBarButton() const { return m_appBarButton; }

    QCoro::Task<void> save();

private:
    void follow();
    void close();

    std::unique_ptr<NewDiaryFormModel> m_model;
    QPlainTextEdit *m_content = nullptr;
    QWidget *m_contentField = nullptr;
    QLineEdit *m_createdBy = nullptr;
    QLineEdit *m_createdAt = nullptr;
    QAbstractButton *m_back = nullptr;
    QAbstractButton *m_appBarButton = nullptr;
    widgets::ButtonsBar *m_buttons = nullptr;
};

} // namespace actions
