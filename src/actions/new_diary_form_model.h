#pragma once

// The rules of the new-diary form, free of widgets: the author (the API session's user name)
// and the creation time taken when the form is made, the highlight of a changed text, and the
// save that builds the note, hands it to the command's submit, reloads the action's diary
// list and closes; a failed save keeps the form open with its text, and no second save starts
// while one runs.

#include "commands/record_command.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

namespace actions {

class NewDiaryFormModel final : public QObject {
    Q_OBJECT

public:
    NewDiaryFormModel(miravolt_api::ObjectKey action, commands::FormState form, commands::SendFunction send,
                      QObject *parent = nullptr);

    int actionId() const { return m_actionId; }
    const QString &content() const { return m_content; }
    const QString &createdBy() const { return m_createdBy; }
    const QDateTime &createdAt() const { return m_createdAt; }
    // "yyyy-MM-dd" in local time.
    QString createdAtText() const;
    bool highlighted() const { return m_content != m_initialContent; }
    bool submitting() const { return m_submitting; }
    bool saveEnabled() const { return !m_submitting; }
    // The failure of the last save, none after a success.
    const meta::FailurePtr &lastFailure() const { return m_lastFailure; }

    void setContent(const QString &content);
    // Builds the note and submits it; true when the form closed.
    QCoro::Task<bool> save();
    // Cancel, back and close: nothing is sent.
    void cancel();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    int m_actionId = 0;
    commands::FormState m_form;
    commands::SendFunction m_send;
    QString m_content;
    QString m_initialContent;
    QString m_createdBy;
    QDateTime m_createdAt;
    bool m_submitting = false;
    meta::FailurePtr m_lastFailure;
};

// The signed-in user of the API session, empty without one.
QString diaryAuthor();

} // namespace actions
