/*
 * Holds the notifications on show and changes them in answer to three actions: send, dismiss and
 * clear. Every store registers for these actions, but only the one in the installed slot acts on
 * them, which lets ScopedNotificationStore swap in another without disconnecting the first. Each
 * change copies the list, edits the copy and hands it to setState(). A network change takes a
 * separate path that removes loading errors.
 */
#include "shell/models/notification_store.h"

#include "api/network/network_status.h"
#include "meta/results/failure_queries.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>

namespace shell {

const meta::Action<meta::OpNotificationPtr> sendNotification("sendNotification");
const meta::Action<meta::OpNotificationPtr> dismissNotification("dismissNotification");
const meta::Action<std::optional<NotificationPredicate>> clearNotifications("clearNotifications");

namespace {

// Returns a reference to the slot, so that instance() and ScopedNotificationStore can assign
// through it.
OpNotificationStore *&installedNotificationStore()
{
    static OpNotificationStore *store = nullptr;
    return store;
}

bool errorKept(const meta::OpNotification &notification)
{
    const meta::FailurePtr error = meta::errorOf(notification);
    return meta::alwaysShow(notification) || (error && meta::isGeneralBusinessRuleError(*error));
}

bool isLoadingError(const meta::OpNotification &notification)
{
    if (std::holds_alternative<meta::InfoNotification>(notification))
        return false;
    const meta::FailurePtr error = meta::errorOf(notification);
    return error && meta::isGeneralLoadingError(*error);
}

} // namespace

void post(meta::OpNotification notification)
{
    // The pointer made here is the notification's identity: two posts with equal content give two
    // entries, dismissed separately.
    sendNotification(std::make_shared<const meta::OpNotification>(std::move(notification)));
}

void sendRecordError(const meta::RecordKey &recordKey, meta::FailurePtr error)
{
    post(meta::RecordErrorNotification::of(recordKey, std::move(error), false));
}

void clearUnknownNotificationsBefore(std::int64_t timeMs)
{
    // The time is captured by value because the predicate outlives this call's arguments. With
    // timeMs 1000, an error stamped 999 goes and one stamped 1000 stays.
    clearNotifications(std::optional<NotificationPredicate>([timeMs](const meta::OpNotification &n) {
        return std::holds_alternative<meta::UnknownErrorNotification>(n) && meta::timestampOf(n) < timeMs;
    }));
}

OpNotificationStore::OpNotificationStore() : meta::Store<NotificationList>({})
{
    // Each handler returns whether it altered the list; a store that is not installed returns
    // false before touching its state.
    onConditional(sendNotification, [this](const meta::OpNotificationPtr &n) { return isInstalled() && accept(n); });
    // The shell:: prefix is needed because the member function of the same name hides the action.
    onConditional(shell::dismissNotification,
                  [this](const meta::OpNotificationPtr &n) { return isInstalled() && dismiss(n); });
    onConditional(clearNotifications,
                  [this](const std::optional<NotificationPredicate> &p) { return isInstalled() && clear(p); });
    connect(&api::networkStatus(), &meta::StoreBase::changed, this, [this] { onNetworkStatusChanged(); });
}

OpNotificationStore::~OpNotificationStore() = default;

// The store created here is never deleted by this class. While a ScopedNotificationStore lives,
// its store is returned instead.
OpNotificationStore &OpNotificationStore::instance()
{
    if (!installedNotificationStore())
        installedNotificationStore() = new OpNotificationStore();
    return *installedNotificationStore();
}

bool OpNotificationStore::isInstalled() const
{
    return installedNotificationStore() == this;
}

bool OpNotificationStore::accepts(const meta::OpNotification &notification)
{
    return std::holds_alternative<meta::InfoNotification>(notification) || errorKept(notification);
}

// Null is turned away here, which is what lets the other methods dereference list entries without
// a check.
bool OpNotificationStore::accept(const meta::OpNotificationPtr &notification)
{
    if (!notification || !accepts(*notification))
        return false;
    NotificationList next = state();
    next.push_back(notification);
    setState(std::move(next));
    return true;
}

bool OpNotificationStore::dismiss(const meta::OpNotificationPtr &notification)
{
    NotificationList next = state();
    // Compares shared pointers, so an equal notification held by another pointer is not removed.
    if (std::erase(next, notification) == 0)
        return false;
    setState(std::move(next));
    return true;
}

bool OpNotificationStore::clear(const std::optional<NotificationPredicate> &predicate)
{
    // An engaged optional can still hold an empty function, and calling that would throw.
    if (!predicate || !*predicate)
        return false;
    NotificationList next = state();
    if (std::erase_if(next, [&](const meta::OpNotificationPtr &n) { return (*predicate)(*n); }) == 0)
        return false;
    setState(std::move(next));
    return true;
}

void OpNotificationStore::onNetworkStatusChanged()
{
    if (!isInstalled())
        return;
    // Without a current host, or while it is not connected, loading errors stay.
    const std::optional<std::string> host = api::NetworkStatus::currentApiHost();
    if (!host || !api::networkStatus().connected(*host))
        return;
    NotificationList next = state();
    if (std::erase_if(next, [](const meta::OpNotificationPtr &n) { return isLoadingError(*n); }) == 0)
        return;
    setState(std::move(next));
    // This removal starts from a signal and not from an action handler with a result to return, so
    // the change is announced here.
    Q_EMIT changed();
}

std::vector<meta::OpNotificationPtr> OpNotificationStore::where(const NotificationPredicate &predicate) const
{
    std::vector<meta::OpNotificationPtr> out;
    std::copy_if(state().begin(), state().end(), std::back_inserter(out),
                 [&](const meta::OpNotificationPtr &n) { return predicate(*n); });
    return out;
}

// Unknown errors are excluded before their key is looked at, so they appear in unknown() and not
// here. Keys are compared field by field as protobuf messages.
std::vector<meta::OpNotificationPtr> OpNotificationStore::byRecord(const meta::RecordKey::ObjectKey &objectKey) const
{
    return where([&](const meta::OpNotification &n) {
        if (std::holds_alternative<meta::UnknownErrorNotification>(n))
            return false;
        const std::optional<meta::RecordKey> key = meta::recordKeyOf(n);
        return key && google::protobuf::util::MessageDifferencer::Equals(key->objectKey(), objectKey);
    });
}

// Takes unknown errors and informations without a record key. Another kind of error that has no
// key is in neither this list nor byRecord(), but notifications() still returns it.
std::vector<meta::OpNotificationPtr> OpNotificationStore::unknown() const
{
    return where([](const meta::OpNotification &n) {
        if (std::holds_alternative<meta::UnknownErrorNotification>(n))
            return true;
        const auto *info = std::get_if<meta::InfoNotification>(&n);
        return info && !info->recordKey;
    });
}

void OpNotificationStore::dismissNotification(const meta::OpNotificationPtr &notification)
{
    // Unqualified, the name would mean this method and recurse without end.
    shell::dismissNotification(notification);
}

QMetaObject::Connection OpNotificationStore::listen(const QObject *context, std::function<void()> listener)
{
    // The connection ends when context is destroyed, so the listener may use what context owns.
    return connect(this, &meta::StoreBase::changed, context, std::move(listener));
}

// The previous store may be null if none was created yet; after this scope instance() then makes
// one.
ScopedNotificationStore::ScopedNotificationStore()
    : m_store(std::make_unique<OpNotificationStore>()), m_previous(installedNotificationStore())
{
    installedNotificationStore() = m_store.get();
}

ScopedNotificationStore::~ScopedNotificationStore()
{
    // The slot is restored before m_store is destroyed, so it does not point at a dead store.
    // Nested scopes must end in reverse order, or an outer store already gone would be put back.
    installedNotificationStore() = m_previous;
}

} // namespace shell

#include "moc_notification_store.cpp"
