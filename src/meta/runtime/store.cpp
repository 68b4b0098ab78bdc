#include "meta/runtime/store.h"

#include "meta/log/console.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace meta {

StoreBase::StoreBase(QObject *parent) : QObject(parent) {}

StoreBase::~StoreBase() = default;

namespace detail {

void postHandlerStep(std::function<void()> step)
{
    // Every step goes to the same receiver, so steps run in the order they were posted.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
}

void reportHandlerFailure(const std::string &action, const std::string &what)
{
    consolePrint("action " + action + ": handler failed: " + what);
}

void notifyStore(StoreBase *store)
{
    Q_EMIT store->changed();
}

} // namespace detail

} // namespace meta

#include "moc_store.cpp"
