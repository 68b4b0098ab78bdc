/*
 * Opens the link stored in a text field from the field's menu. `canOpenLink` offers the entry for
 * an https address or a deep link to an object. `openLink` reads the text again, tries it as a
 * pinned item first and launches it as a web address only if that fails.
 */
#include "commands/field_command_dependencies.h"
#include "commands/field_menu_commands.h"
#include "commands/field_menu_support.h"

#include "api/session/deployment_configuration.h"
#include "meta/keys/deep_link.h"
#include "meta/keys/pinned_item.h"
#include "meta/log/console.h"
#include "meta/records/field_state.h"
#include "meta/values/string_value.h"
#include "platform/url_launcher.h"

#include <QUrl>

namespace commands {

namespace {

// The stored text of a string field; none for an unset or other value.
std::optional<std::string> storedText(const meta::FieldState &state)
{
    // Reads the initial value, not the current one, so check and opening both follow that text.
    const meta::ValuePtr value = state.initialValue();
    if (!value || value->isUnset() || !dynamic_cast<const meta::StringValue *>(value.get()))
        return std::nullopt;
    const meta::LooseValue payload = value->loosePayload();
    const auto *text = std::get_if<std::string>(&payload);
    return text ? std::optional(*text) : std::nullopt;
}

// The address when the text is an https address (the scheme in any letter case).
std::optional<QUrl> httpsAddress(const std::string &text)
{
    // Strict mode refuses a malformed address instead of repairing it.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QStringLiteral("https"))
        return std::nullopt;
    return url;
}

bool isDeepLinkToObject(const std::string &text)
{
    // Without a configured host no text counts as a deep link.
    const std::string host = api::DeploymentConfiguration::current().deepLinkHost().value_or(QString()).toStdString();
    return !host.empty() && meta::tryParseDeepLinkForObject(text, host).has_value();
}

void pin(const meta::Action<meta::PinnedItemPtr> &action, const meta::PinnedItemPtr &item)
{
    // An exception from the dispatch is only logged, so a failed pin does not keep the link from
    // opening.
    try {
        action.dispatch(item);
    } catch (const std::exception &error) {
        meta::consolePrint(std::string(error.what()) + " " + action.name());
    }
}

QCoro::Task<void> openLink(QObject *context, meta::FieldState &state)
{
    const std::optional<std::string> text = storedText(state);
    if (!text)
        co_return;
    const FieldCommandDependencies &dependencies = FieldCommandDependencies::current();
    // Comes before the https test because a deep link may be an https address too; the return
    // below keeps it from also being launched by its URL.
    if (const std::optional<meta::PinnedItem> item = dependencies.parsePinnedItem(*text)) {
        const auto shared = std::make_shared<const meta::PinnedItem>(*item);
        pin(meta::pinAsRecentlyViewed, shared);
        pin(meta::setItemAsActive, shared);
        co_await dependencies.openPinned(context, *item);
        co_return;
    }
    if (const std::optional<QUrl> url = httpsAddress(*text))
        co_await platform::urlLauncher().launch(*url);
}

} // namespace

// An unset or non-string field has no text and so never offers the entry.
bool canOpenLink(const meta::FieldState &state)
{
    const std::optional<std::string> text = storedText(state);
    return text && (httpsAddress(*text) || isDeepLinkToObject(*text));
}

FieldCommand newOpenLinkFieldCommand()
{
    return field_menu::menuCommand("open_link", "Open", { wildcardAttribute() }, canOpenLink,
        [](QObject *context, meta::FieldState &state) { static_cast<void>(openLink(context, state)); });
}

} // namespace commands
