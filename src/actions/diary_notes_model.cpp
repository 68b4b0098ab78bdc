/*
 * Holds the rules behind an action's diary notes: one model loads and focuses the list, another
 * edits, saves and deletes a single note. The service calls arrive as a set of functions, with a
 * ready set that goes through the current API client. The list model registers a reload callback
 * under its action id, and a tile that has deleted its note asks for that id's refresh, so the two
 * never hold each other. The loads and saves are coroutines that check whether their model still
 * exists before they touch it again.
 */
#include "actions/diary_notes_model.h"

#include "actions/diaries_controller.h"

#include "api/action_diary_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/values/date_format.h"

#include <google/protobuf/util/message_differencer.h>
#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

namespace actions {

using miravolt_api::Diary;

DiaryCalls DiaryCalls::fromApi()
{
    return {
        .getDiaries = [](miravolt_api::GetDiariesCommand command)
            -> QCoro::Task<meta::Result<miravolt_api::GetDiariesResult>> {
            // The inner function holds its own copy of the command, so the request does not depend
            // on the caller's object while the call is under way.
            QCoro::Task<meta::Result<miravolt_api::GetDiariesResult>> calling = api::currentApiClient().call(
                [command](const api::Api &api) { return api.diaries().getDiaries(command); });
            co_return co_await std::move(calling);
        },
        .updateDiary = [](miravolt_api::UpdateDiaryCommand command)
            -> QCoro::Task<meta::Result<miravolt_api::UpdateDiaryResult>> {
            QCoro::Task<meta::Result<miravolt_api::UpdateDiaryResult>> calling = api::currentApiClient().call(
                [command](const api::Api &api) { return api.diaries().updateDiary(command); });
            co_return co_await std::move(calling);
        },
        .deleteDiary = [](std::int32_t diaryId) -> QCoro::Task<meta::Result<miravolt_api::RemoveDiaryResult>> {
            google::protobuf::Int32Value request;
            request.set_value(diaryId);
            QCoro::Task<meta::Result<miravolt_api::RemoveDiaryResult>> calling = api::currentApiClient().call(
                [request](const api::Api &api) { return api.diaries().deleteDiary(request); });
            co_return co_await std::move(calling);
        },
    };
}

DiaryCreationDetails diaryCreationDetails(const Diary &diary)
{
    // Both conditions must hold: negative seconds from another user still give a visible line.
    if (diary.createtime().seconds() < 0 && diary.user() == "noone")
        return {.hidden = true};
    DiaryCreationDetails details;
    const QString user = QString::fromStdString(diary.user());
    // A missing time and 0 seconds both leave the date empty. With a user "Ann" the date then
    // reads "," and the user "Ann".
    if (diary.has_createtime() && diary.createtime().seconds() != 0)
        details.date = meta::dateFormat().format(diary.createtime());
    if (!user.isEmpty())
        details.date += QStringLiteral(",");
    details.user = user;
    return details;
}

// The list.

DiaryNoteListModel::DiaryNoteListModel(miravolt_api::ObjectKey key, DiaryCalls calls, QObject *parent)
    : QObject(parent), m_actionId(key.int32value()), m_calls(std::move(calls))
{
    // The callback holds a guarded pointer, so a refresh that reaches it after the model is gone
    // does nothing.
    const QPointer<DiaryNoteListModel> self(this);
    actions::diaries().addDiary(m_actionId, [self] {
        if (self)
            self->refresh();
    });
}

DiaryNoteListModel::~DiaryNoteListModel()
{
    actions::diaries().removeDiary(m_actionId);
}

bool DiaryNoteListModel::isSupported(miravolt_api::ObjectType type)
{
    return type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_DiaryEntry;
}

QString DiaryNoteListModel::cardKey(const Diary &diary)
{
    return QStringLiteral("Diary(%1)").arg(diary.diaryid());
}

void DiaryNoteListModel::refresh()
{
    // The task is dropped, not awaited. A QCoro task runs on without its handle, so the load still
    // finishes and reports through changed().
    QCoro::Task<void> loading = load();
    Q_UNUSED(loading);
}

QCoro::Task<void> DiaryNoteListModel::load()
{
    const QPointer<DiaryNoteListModel> self(this);
    miravolt_api::GetDiariesCommand command;
    command.set_actionid(m_actionId);
    QCoro::Task<meta::Result<miravolt_api::GetDiariesResult>> calling = m_calls.getDiaries(command);
    const meta::Result<miravolt_api::GetDiariesResult> result = co_await std::move(calling);
    // The model may have been deleted during the wait, for instance with its page; no member may
    // be touched then.
    if (!self)
        co_return;
    // The old notes go before the result is looked at, so a failed load shows its failure over an
    // empty list. It counts as loaded all the same.
    m_diaries.clear();
    m_loaded = true;
    m_failure = result.error();
    if (!result.isFailure() && result.value())
        m_diaries.assign(result.value()->diaries().begin(), result.value()->diaries().end());
    Q_EMIT changed();
}

bool DiaryNoteListModel::isFocused(const Diary &diary) const
{
    // The whole message is compared, not just the id, so a focused note that comes back from a
    // reload with other content no longer counts as focused.
    return m_focused && google::protobuf::util::MessageDifferencer::Equals(*m_focused, diary);
}

void DiaryNoteListModel::changeFocus(const Diary &diary)
{
    // The focus is a copy, so it stays valid when a load replaces the notes.
    m_focused = diary;
    Q_EMIT focusChanged();
}

// One card.

DiaryTileModel::DiaryTileModel(Diary diary, DiaryCalls calls, QObject *parent)
    : QObject(parent), m_calls(std::move(calls)), m_stored(diary), m_working(std::move(diary))
{
}

QString DiaryTileModel::text() const
{
    return QString::fromStdString(m_working.content());
}

bool DiaryTileModel::hasChanges() const
{
    // Typing the stored text back makes this false again, as the messages are compared and no flag
    // is kept.
    return !google::protobuf::util::MessageDifferencer::Equals(m_working, m_stored);
}

void DiaryTileModel::startEditing()
{
    m_editMode = true;
    Q_EMIT changed();
}

void DiaryTileModel::setText(const QString &text)
{
    // Text past 255 characters is cut. A 256th character typed at the end of a full note gives the
    // text already held, so nothing changes and no signal goes out.
    const QString limited = text.left(maxLength);
    if (limited == this->text())
        return;
    m_working.set_content(limited.toStdString());
    Q_EMIT changed();
}

void DiaryTileModel::undo()
{
    m_working = m_stored;
    m_editMode = false;
    Q_EMIT changed();
}

QCoro::Task<meta::FailurePtr> DiaryTileModel::save()
{
    // A second save during a running one sends nothing and answers no failure.
    if (m_saving)
        co_return meta::FailurePtr();
    const QPointer<DiaryTileModel> self(this);
    // What is sent is kept apart from the working copy: letters typed during the call are not
    // taken for stored and still count as changes afterwards.
    const Diary sent = m_working;
    m_saving = true;
    Q_EMIT changed();
    miravolt_api::UpdateDiaryCommand command;
    *command.mutable_diary() = sent;
    QCoro::Task<meta::Result<miravolt_api::UpdateDiaryResult>> calling = m_calls.updateDiary(command);
    const meta::Result<miravolt_api::UpdateDiaryResult> result = co_await std::move(calling);
    // The tile is gone, but the caller still gets the outcome.
    if (!self)
        co_return result.error();
    m_saving = false;
    if (!result.isFailure()) {
        m_stored = sent;
        m_editMode = false;
    }
    Q_EMIT changed();
    co_return result.error();
}

QString DiaryTileModel::deleteQuestion() const
{
    const QString content = text();
    // A note of 19 characters is quoted, one of 20 becomes "this diary". "Call back" gives "Delete
    // Call back?".
    return QStringLiteral("Delete ") + (content.size() < quotedLength ? content : QStringLiteral("this diary")) +
           QStringLiteral("?");
}

QCoro::Task<meta::FailurePtr> DiaryTileModel::remove()
{
    // The id is read before the wait because nothing after it touches a member; the delete can
    // therefore end after the tile is gone.
    const int actionId = m_stored.actionid();
    QCoro::Task<meta::Result<miravolt_api::RemoveDiaryResult>> calling = m_calls.deleteDiary(m_stored.diaryid());
    const meta::Result<miravolt_api::RemoveDiaryResult> result = co_await std::move(calling);
    // A note the server no longer finds counts as deleted, and the list is refreshed to drop it.
    if (!result.isFailure() || meta::notFound(result)) {
        actions::diaries().refresh(actionId);
        co_return meta::FailurePtr();
    }
    co_return result.error();
}

} // namespace actions

#include "moc_diary_notes_model.cpp"
