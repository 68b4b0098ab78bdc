/*
 * Keeps a private copy of one code list and applies the page's edits to it until a save. The
 * constructor fills the copy from the cached lists or starts a new one; row edits then change it
 * in place through CodeEditorRules and emit changed(). save() sends the copy as a change set, and
 * on success refresh() fetches the lists again and replaces the copy. Both coroutines can outlive
 * the object, so they check a QPointer after each wait.
 */
#include "explorers/code_editor_state.h"

#include "api/helpers/info_notification.h"
#include "api/knowledge_base_service_client.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "form/code_input_rules.h"
#include "meta/results/err.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/settings/unknown_error_notification.h"
#include "record/controller_seams.h"

#include <QPointer>

namespace explorers {

namespace {

std::vector<miravolt_api::CodeList> cachedLists(const meta::FutureValueStatePtr<form::CodeListsPtr> &state)
{
    std::vector<miravolt_api::CodeList> lists;
    // Lists that are not loaded yet give an empty result, just like a loaded but empty collection,
    // so a lookup by id then finds nothing.
    if (state && state->value() && *state->value())
        lists.assign((*state->value())->lists().begin(), (*state->value())->lists().end());
    return lists;
}

meta::RecordKey codeRecordKey(std::optional<std::int32_t> id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Code);
    if (id)
        key.set_int32value(*id);
    return meta::RecordKey(meta::RecordType::Object, key);
}

void postError(const std::string &message)
{
    meta::sendNotification(meta::UnknownErrorNotification::of(
        std::make_shared<const meta::Err>(meta::ErrStatusCode::invalid_argument, message)));
}

} // namespace

bool codesEditableInSession()
{
    const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
    return session && CodeEditorRules::editable(session->codesPermission());
}

CodeEditorState::CodeEditorState(std::optional<std::int32_t> id, miravolt_api::CodeListType type, QObject *parent)
    : QObject(parent), m_type(type), m_recordKey(codeRecordKey(std::nullopt)), m_editable(codesEditableInSession())
{
    if (!id) {
        miravolt_api::CodeList fresh;
        fresh.set_type(type);
        m_edited = fresh;
    } else {
        m_edited = CodeEditorRules::byId(cachedLists(form::getAllCodeLists().currentState()), *id);
    }
    // A new list has id 0, so its key carries the value 0, while a list that was not found keeps
    // the key without a value and an empty caption.
    if (m_edited) {
        m_recordKey = codeRecordKey(m_edited->codelistid());
        m_caption = QString::fromStdString(m_edited->description());
    }
}

int CodeEditorState::bodyKey() const
{
    // List 12 with 3 codes gives 15, and 16 after adding a code. Typing a text or moving a code
    // leaves the key as it is, so the body is not restarted by those edits.
    return m_edited ? m_edited->codelistid() + m_edited->items_size() : 0;
}

void CodeEditorState::setEditable(bool editable)
{
    m_editable = editable;
    Q_EMIT changed();
}

void CodeEditorState::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT changed();
}

void CodeEditorState::select(int row)
{
    const std::optional<int> next = (m_edited && row >= 0 && row < m_edited->items_size()) ? std::optional(row) : std::nullopt;
    if (next == m_selected)
        return;
    m_selected = next;
    Q_EMIT changed();
}

bool CodeEditorState::canMoveUp() const
{
    return m_edited && CodeEditorRules::canMoveUp(m_editable, m_selected, m_edited->items_size());
}

bool CodeEditorState::canMoveDown() const
{
    return m_edited && CodeEditorRules::canMoveDown(m_editable, m_selected, m_edited->items_size());
}

void CodeEditorState::move(CodeEditorRules::Move move)
{
    if (!m_edited || !m_editable || !m_selected)
        return;
    // At the top or bottom edge the rule returns none, so the selection stays and no signal goes
    // out. Otherwise the selection follows the moved code.
    if (const std::optional<int> at = CodeEditorRules::move(*m_edited->mutable_items(), *m_selected, move)) {
        m_selected = at;
        Q_EMIT changed();
    }
}

void CodeEditorState::setText(int row, const QString &text)
{
    if (!m_edited || !m_editable || row < 0 || row >= m_edited->items_size())
        return;
    m_edited->mutable_items(row)->set_description(text.toStdString());
    Q_EMIT changed();
}

QString CodeEditorState::setPoints(int row, const QString &text)
{
    if (!m_edited || !m_editable || row < 0 || row >= m_edited->items_size())
        return text;
    const QString shown = CodeEditorRules::applyPoints(*m_edited->mutable_items(row), text, m_edited->type(),
                                                       meta::getSetting(&meta::SystemPreference::maxCode));
    Q_EMIT changed();
    return shown;
}

bool CodeEditorState::newCode()
{
    if (!m_edited || !m_editable)
        return false;
    if (!CodeEditorRules::addCode(*m_edited)) {
        api::sendInfoNotification({.message = QStringLiteral("Text field is required")});
        return false;
    }
    Q_EMIT changed();
    return true;
}

void CodeEditorState::deleteCode(int row)
{
    if (!m_edited || !m_editable || row < 0 || row >= m_edited->items_size())
        return;
    m_edited->mutable_items()->DeleteSubrange(row, 1);
    // The selection is a position, so it must shift to stay on the same code: with row 3 selected,
    // deleting row 1 makes it 2. Deleting the selected row itself clears it.
    if (m_selected == row)
        m_selected.reset();
    else if (m_selected && *m_selected > row)
        m_selected = *m_selected - 1;
    Q_EMIT changed();
}

QCoro::Task<void> CodeEditorState::save()
{
    if (!m_edited)
        co_return;
    QPointer<CodeEditorState> self(this);
    setBusy(true);
    // Built before the first wait, so the request and the later refresh use the list as it was
    // when the save began.
    const miravolt_api::UpdateCodeListRecordChangeSet set =
        CodeEditorRules::changeSet(*m_edited, m_caption, m_type, api::olderThanApiVersion("4.4.0"));
    const api::MiravoltApiClient client = api::currentApiClient();
    if (CodeEditorRules::isNew(*m_edited)) {
        miravolt_api::CreateCodeListCommand command;
        *command.mutable_changeset() = set;
        const meta::Result<google::protobuf::Int32Value> created =
            co_await client.call([&command](const api::Api &api) { return api.knowledgeBase().createCodeList(command); });
        if (!self)
            co_return;
        // The refresh is started but not awaited, so the busy state ends with the save request,
        // not with the reload. An answer without an id passes 0, which makes refresh() fall back
        // to the edited list's own id.
        if (created.isSuccess())
            self->refresh(created.value() ? created.value()->value() : 0);
        else
            postError("Create Command has failed");
    } else {
        const meta::Result<miravolt_api::ChangeSetResult> updated =
            co_await client.call([&set](const api::Api &api) { return api.knowledgeBase().updateCodeList(set); });
        if (!self)
            co_return;
        if (updated.isSuccess()) {
            // Under the page's own key: the monitor reports a failing job on this page.
            if (updated.value() && updated.value()->has_jobkey())
                record::monitorJob(updated.value()->jobkey(), m_recordKey);
            self->refresh(set.codelistid());
        } else {
            const meta::FailurePtr &error = updated.error();
            postError(error ? error->message().value_or(error->toString()) : std::string("Update has failed"));
        }
    }
    setBusy(false);
}

QCoro::Task<void> CodeEditorState::refresh(std::int32_t id)
{
    QPointer<CodeEditorState> self(this);
    const meta::FutureValueStatePtr<form::CodeListsPtr> next = co_await form::getAllCodeLists().withMaxAge().nextState();
    // `self` must be tested first: reading m_edited is only valid while the object still exists.
    if (!self || !m_edited)
        co_return;
    const std::int32_t wanted = id < 1 ? m_edited->codelistid() : id;
    const std::optional<miravolt_api::CodeList> found = CodeEditorRules::byId(cachedLists(next), wanted);
    if (!found)
        co_return;
    m_edited = *found;
    m_caption = QString::fromStdString(found->description());
    // The selection survives by position only: with row 4 selected and four codes coming back, it
    // is cleared, because the last valid row is 3.
    if (m_selected && *m_selected >= m_edited->items_size())
        m_selected.reset();
    Q_EMIT reloaded();
    Q_EMIT changed();
}

} // namespace explorers

#include "moc_code_editor_state.cpp"
