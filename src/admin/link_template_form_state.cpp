/*
 * Holds the edits of the link template form and runs its save and evaluation calls. A button press
 * saves first when its action asks for it and then evaluates; a failed save ends the press. The
 * save and the evaluation each take the form lock for their own call, and every change of the lock
 * signals the listeners. Code that goes on to use members after a wait first tests that the state
 * still exists.
 */
#include "admin/link_template_form_state.h"

#include "admin/link_template_service.h"

#include "meta/log/console.h"
#include "wire/forms/text_form.h"

#include <QPointer>

namespace admin {

// The working copy is made from m_row because the parameter has been moved from by then; this
// needs m_row to stay declared before m_working.
LinkTemplateFormState::LinkTemplateFormState(std::optional<LinkTemplate> row, QObject *parent)
    : QObject(parent), m_row(std::move(row)), m_working(m_row ? *m_row : newLinkTemplate())
{
    // The test id starts at 0, and the key has no object type until a type or a record is chosen.
    m_testKey.set_int32value(0);
}

std::vector<LinkTemplateAction> LinkTemplateFormState::actions() const
{
    return linkTemplateActions(m_row, m_working, m_testKey);
}

QString LinkTemplateFormState::title() const
{
    return linkTemplateFormTitle(m_row, m_working);
}

void LinkTemplateFormState::setText(LinkTemplateText field, const QString &text)
{
    setLinkTemplateText(m_working, field, text);
    Q_EMIT changed();
}

void LinkTemplateFormState::chooseObjectType(miravolt_api::ObjectType type)
{
    m_working.set_objecttype(type);
    m_testKey.set_objecttype(type);
    m_testRecord.reset();
    Q_EMIT changed();
}

void LinkTemplateFormState::chooseTestRecord(const miravolt_api::ObjectKey &key)
{
    m_testRecord = key;
    // The type comes from the working copy, not from the chosen key; the test key takes only the
    // record's id.
    m_testKey.set_objecttype(m_working.objecttype());
    m_testKey.set_int32value(key.int32value());
    Q_EMIT changed();
}

void LinkTemplateFormState::setFormLock(bool locked)
{
    m_formLock = locked;
    Q_EMIT changed();
}

QCoro::Task<void> LinkTemplateFormState::press(LinkTemplateAction action, ErrorShower showError)
{
    if (m_formLock)
        co_return;
    QPointer<LinkTemplateFormState> self(this);
    // Stays true for a plain validation, which therefore goes straight to the evaluation.
    bool saved = true;
    if (action == LinkTemplateAction::CreateAndValidate) {
        QCoro::Task<bool> creating = createLinkTemplate(showError);
        saved = co_await std::move(creating);
    } else if (action == LinkTemplateAction::UpdateAndValidate) {
        QCoro::Task<bool> updating = updateLinkTemplate(showError);
        saved = co_await std::move(updating);
    }
    if (!self || !saved)
        co_return;
    QCoro::Task<void> validating = validateExpressions(showError);
    co_await std::move(validating);
}

QCoro::Task<bool> LinkTemplateFormState::createLinkTemplate(ErrorShower showError)
{
    // Filled in before the save takes its copy; listeners learn of it through the signal sent when
    // the lock is set.
    fillExpressionIfEmpty(m_working);
    meta::consolePrint("Link definition " + wire::textForm(m_working));
    QCoro::Task<bool> saving = saveWorkingCopy(
        [](const LinkTemplate &sent) { return linkTemplateService().createHyperlink(sent); }, std::move(showError));
    co_return co_await std::move(saving);
}

QCoro::Task<bool> LinkTemplateFormState::updateLinkTemplate(ErrorShower showError)
{
    fillExpressionIfEmpty(m_working);
    Q_EMIT changed();
    // Edited back to the saved template: straight to the evaluation.
    if (!isUpdateLinkCondition(m_row, m_working))
        co_return true;
    QCoro::Task<bool> saving = saveWorkingCopy(
        [](const LinkTemplate &sent) { return linkTemplateService().updateHyperlink(sent); }, std::move(showError));
    co_return co_await std::move(saving);
}

QCoro::Task<bool> LinkTemplateFormState::saveWorkingCopy(Save save, ErrorShower showError)
{
    QPointer<LinkTemplateFormState> self(this);
    // Edits are not blocked by the lock, so the copy fixes what was sent. Only that becomes the
    // saved row, and an edit made during the call still differs from it.
    const LinkTemplate sent = m_working;
    setFormLock(true);
    QCoro::Task<meta::Result<>> saving = save(sent);
    const meta::Result<> saved = co_await std::move(saving);
    if (!self)
        co_return false;
    // Unlocked before the error is shown, so the form can be used again whatever the shower does.
    setFormLock(false);
    if (saved.isFailure()) {
        if (showError)
            showError(saved.error());
        co_return false;
    }
    // The saved template is the one the form now edits, unchanged.
    m_row = sent;
    // The unlock signalled before m_row was replaced; this second signal lets the title and the
    // actions, which depend on the row, be read anew.
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<void> LinkTemplateFormState::validateExpressions(ErrorShower showError)
{
    QPointer<LinkTemplateFormState> self(this);
    const miravolt_api::ObjectKey key = linkEvaluationKey(m_working, m_testRecord);
    setFormLock(true);
    QCoro::Task<meta::Result<LinkEvaluation>> evaluating = linkTemplateService().evaluateHyperlink(key, m_working);
    const meta::Result<LinkEvaluation> evaluated = co_await std::move(evaluating);
    if (!self)
        co_return;
    // Stored before the unlock, whose signal then already finds the new result. A success without
    // a value is stored as an empty evaluation, and a failure keeps the previous one.
    if (evaluated.isSuccess())
        m_evaluation = evaluated.value().value_or(LinkEvaluation());
    setFormLock(false);
    if (evaluated.isFailure() && showError)
        showError(evaluated.error());
}

} // namespace admin

#include "moc_link_template_form_state.cpp"
