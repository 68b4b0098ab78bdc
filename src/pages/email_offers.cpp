/*
 * Decides from a setting whether to send an e-mail, asks the user where the setting leaves it
 * open, and then runs the send command. The sending and asking steps come from one installed set
 * of functions, which a scoped object can replace and put back. Both offers take the same route
 * through the decision, but the defect offer first loads the related actions and sends for the
 * first one found. The page is held by a weak pointer and checked again after the waits, since it
 * may close meanwhile.
 */
#include "pages/email_offers.h"

#include "api/helpers/send_email_command.h"
#include "api/session/version_gates.h"
#include "lists/cached_page.h"
#include "meta/future/future_value.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "query/context_query.h"
#include "widgets/dialogs/message_dialog.h"

#include <memory>

namespace pages {

namespace {

enum class Offer { Never, Send, Ask };

Offer offerOf(meta::SettingFactory<std::string> setting)
{
    // The comparison is exact: a missing value and "No" never send, "Yes" sends at once, and other
    // text, such as "yes" or an empty string, asks.
    const std::optional<std::string> value = meta::getSetting(setting);
    if (!value || *value == "No")
        return Offer::Never;
    return *value == "Yes" ? Offer::Send : Offer::Ask;
}

QCoro::Task<bool> askToSendWithMessageDialog(QWidget *context, QString question)
{
    // The flag is shared by the button's callback and this coroutine, so it lives as long as
    // either needs it. It starts false, so a dialog that ends without "Confirm" counts as a
    // refusal.
    auto confirmed = std::make_shared<bool>(false);
    widgets::MessageDialogOptions options;
    options.actions.emplace_back(QStringLiteral("Cancel"), [] {});
    options.actions.emplace_back(QStringLiteral("Confirm"), [confirmed] { *confirmed = true; });
    co_await widgets::displayOptions(context, std::move(question), std::move(options));
    co_return *confirmed;
}

EmailOfferDependencies withEmailOfferDefaults(EmailOfferDependencies dependencies)
{
    // Only the empty members are filled, so an installer can replace one step and keep the default
    // of the other.
    if (!dependencies.send)
        dependencies.send = [](miravolt_api::ObjectKey key, QObject *context) {
            return api::sendEmailForActionOrRequestOrReport(std::move(key), context);
        };
    if (!dependencies.ask)
        dependencies.ask = askToSendWithMessageDialog;
    return dependencies;
}

EmailOfferDependencies &installedEmailOffers()
{
    static EmailOfferDependencies dependencies = withEmailOfferDefaults({});
    return dependencies;
}

// Asks, unless the setting says to send at once; false when nothing is to be sent.
QCoro::Task<bool> agreed(Offer offer, QPointer<QWidget> context, QString question)
{
    if (offer == Offer::Never)
        co_return false;
    if (offer == Offer::Send)
        co_return true;
    // A copy is held across the wait: installing other dependencies while the question is open
    // would otherwise destroy the function that is running.
    const auto ask = EmailOfferDependencies::current().ask;
    const bool confirmed = co_await ask(context, std::move(question));
    // A confirmation counts only while the page still exists, because the dialog may outlast it.
    co_return confirmed && context;
}

QCoro::Task<void> send(miravolt_api::ObjectKey key, QPointer<QWidget> context)
{
    // Copied for the same reason as the question's function, as the command may still be running
    // when the set is replaced.
    const auto sendEmail = EmailOfferDependencies::current().send;
    co_await sendEmail(std::move(key), context);
}

} // namespace

const EmailOfferDependencies &EmailOfferDependencies::current()
{
    return installedEmailOffers();
}

void EmailOfferDependencies::install(EmailOfferDependencies dependencies)
{
    installedEmailOffers() = withEmailOfferDefaults(std::move(dependencies));
}

// The current set is copied in the initialiser, before the body replaces it. Nested scopes must
// end in reverse order of creation, or an older set is put back too late.
ScopedEmailOfferDependencies::ScopedEmailOfferDependencies(EmailOfferDependencies dependencies)
    : m_previous(EmailOfferDependencies::current())
{
    EmailOfferDependencies::install(std::move(dependencies));
}

ScopedEmailOfferDependencies::~ScopedEmailOfferDependencies()
{
    EmailOfferDependencies::install(std::move(m_previous));
}

QCoro::Task<void> runEmailOffers(EmailOfferPage page)
{
    const EmailOfferPage first = page;
    // The second offer follows even when the first was declined or did not apply; each one tests
    // its own conditions.
    co_await sendEmailForNewAction(first);
    co_await sendEmailWhenActionIsCreatedFromNewDefect(page);
}

QCoro::Task<void> sendEmailForNewAction(EmailOfferPage page)
{
    // These tests come before the setting is read, so an older API version, a page that is gone or
    // an existing action asks nothing.
    if (!page.context || !page.isNewAction || !api::equalOrNewerThanApiVersion("4.1.22"))
        co_return;
    const Offer offer = offerOf(&meta::SystemPreference::sendEmailWhenActionIsCreated);
    const bool go = co_await agreed(offer, page.context, QString::fromLatin1(newActionEmailQuestion));
    if (go)
        co_await send(page.objectKey, page.context);
}

QCoro::Task<void> sendEmailWhenActionIsCreatedFromNewDefect(EmailOfferPage page)
{
    if (!page.context || !page.shouldSendEmailWhenActionIsCreatedFromNewDefect)
        co_return;
    const Offer offer = offerOf(&meta::SystemPreference::sendEmailWhenActionIsCreatedFromNewDefect);
    const bool go = co_await agreed(offer, page.context, QString::fromLatin1(actionFromDefectEmailQuestion));
    if (!go)
        co_return;
    // The page's key is the defect's here, so the action to mail for has to be looked up, and only
    // after the user has agreed.
    const meta::Result<miravolt_api::FindResult> related = co_await loadRelatedActions(page.objectKey);
    // The page may have closed during the load. A failed load and a success without a value also
    // end the offer silently.
    if (!page.context || !related.isSuccess() || !related.value())
        co_return;
    if (std::optional<miravolt_api::ObjectKey> action = firstRelatedActionKey(*related.value()))
        co_await send(*action, page.context);
}

QCoro::Task<meta::Result<miravolt_api::FindResult>> loadRelatedActions(miravolt_api::ObjectKey defectKey)
{
    const query::ContextQuery related =
        query::ContextQuery::forContext(relatedActionsContext, {.parameterObjectKey = defectKey});
    // The lists keep the same query's pages under its key, as shared pages.
    const meta::FutureValue<lists::CachedPage> page = lists::cachedPage(related.key(), related);
    const meta::FutureValueStatePtr<lists::CachedPage> state = co_await page.notCached().stateWithValue();
    // The state can lack a result, so its presence is tested before the failure is read.
    if (state->result() && state->result()->isFailure())
        co_return meta::Result<miravolt_api::FindResult>(state->result()->error());
    // No page is reported as a success without a value, which keeps it apart from a failed load.
    if (!state->value())
        co_return meta::Result<miravolt_api::FindResult>(meta::Success<miravolt_api::FindResult>{std::nullopt});
    miravolt_api::FindResult loaded = **state->value();
    co_return meta::Result<miravolt_api::FindResult>(meta::Success<miravolt_api::FindResult>{loaded});
}

std::optional<miravolt_api::ObjectKey> firstRelatedActionKey(const miravolt_api::FindResult &result)
{
    const miravolt_api::RecordSet &set = result.recordset();
    // Only the first row is read, so an empty set or a row without values ends here, before any
    // access by index.
    if (set.rows_size() == 0 || set.rows(0).columns_size() == 0)
        return std::nullopt;
    for (const auto &column : set.columns()) {
        if (column.alias() != "ID")
            continue;
        // The value's place is the column's own index and not its position in this loop: an "ID"
        // column listed first with index 2 reads the row's third value.
        const int index = column.index();
        // The first "ID" column decides. If its index lies outside the row or its value is no
        // object key, later columns are not tried.
        if (index < 0 || index >= set.rows(0).columns_size() || !set.rows(0).columns(index).has_objectkeyvalue())
            return std::nullopt;
        return set.rows(0).columns(index).objectkeyvalue();
    }
    return std::nullopt;
}

} // namespace pages
