/*
 * Holds the note's data and runs its one asynchronous step, the save. Listeners hear changed when
 * the text, the submitting flag or the last failure may differ, and closeRequested when the form
 * should go. The model may be destroyed while a save is pending, so what the save needs afterwards
 * is copied or guarded first.
 */
#include "actions/new_diary_form_model.h"

#include "actions/diaries_controller.h"

#include "api/session/miravolt_api_session.h"
#include "api/signin/session_store.h"
#include "meta/runtime/clock.h"
#include "meta/values/date_format.h"

#include "miravolt_software/api_v4/action_diaries.pb.h"

#include <QPointer>

namespace actions {

QString diaryAuthor()
{
    // Two cases give an empty name: no API session, and a session whose user name is not set.
    const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
    if (!session)
        return {};
    return session->sessionInfo().username().value_or(QString());
}

NewDiaryFormModel::NewDiaryFormModel(miravolt_api::ObjectKey action, commands::FormState form,
                                     commands::SendFunction send, QObject *parent)
    : QObject(parent), m_actionId(action.int32value()), m_form(std::move(form)), m_send(std::move(send)),
      m_createdBy(diaryAuthor()), m_createdAt(meta::clock().now())
{
}

QString NewDiaryFormModel::createdAtText() const
{
    // The day is the local one: 23:30 UTC on 1 March reads as 2 March at UTC+1.
    return m_createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

void NewDiaryFormModel::setContent(const QString &content)
{
    // Equal text emits nothing, which spares the form a needless rebuild of its button bar.
    if (content == m_content)
        return;
    m_content = content;
    Q_EMIT changed();
}

QCoro::Task<bool> NewDiaryFormModel::save()
{
    if (m_submitting || !m_send)
        co_return false;
    const QPointer<NewDiaryFormModel> self(this);
    // Copied because the refresh below runs before the check of self, when the model may already
    // be gone. A note that was stored thus reloads the list even if the form was closed meanwhile.
    const int actionId = m_actionId;
    auto command = std::make_shared<miravolt_api::AddDiaryCommand>();
    miravolt_api::Diary *diary = command->mutable_diary();
    diary->set_actionid(m_actionId);
    diary->set_user(m_createdBy.toStdString());
    *diary->mutable_createtime() = meta::dateTimeToTimestamp(m_createdAt);
    diary->set_content(m_content.toStdString());
    // Set before changed is emitted, so that listeners already see the save as running.
    m_submitting = true;
    Q_EMIT changed();
    QCoro::Task<commands::SendResult> sending = m_send(m_form.update(std::move(command)));
    const commands::SendResult result = co_await std::move(sending);
    if (!result.isFailure())
        actions::diaries().refresh(actionId);
    if (!self)
        co_return false;
    m_submitting = false;
    m_lastFailure = result.error();
    Q_EMIT changed();
    if (result.isFailure())
        co_return false;
    // A listener may destroy the model here, so no member is read after it.
    Q_EMIT closeRequested();
    co_return true;
}

void NewDiaryFormModel::cancel()
{
    Q_EMIT closeRequested();
}

} // namespace actions

#include "moc_new_diary_form_model.cpp"
