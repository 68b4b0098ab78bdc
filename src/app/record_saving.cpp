#include "app/record_saving.h"

#include <QObject>

#include <memory>

namespace app {

meta::Completion<> whenIdle(const record::RecordController::Ptr &controller)
{
    meta::Completion<> done;
    if (controller->disposed() || !controller->isBusy()) {
        done.complete();
        return done;
    }
    // The watcher lives on the controller and goes with the first answer.
    auto *watcher = new QObject(controller.get());
    record::RecordController *c = controller.get();
    QObject::connect(c, &record::RecordController::changed, watcher, [done, c, watcher]() mutable {
        if (!c->isBusy() && done.complete())
            watcher->deleteLater();
    });
    QObject::connect(c, &record::RecordController::disposing, watcher, [done, watcher]() mutable {
        done.complete();
        watcher->deleteLater();
    });
    return done;
}

QCoro::Task<SaveEnd> saveRecord(record::RecordController::Ptr controller, record::SaveCallBack callBack,
                                std::optional<bool> reopenPage)
{
    SaveEnd end;
    if (!controller || controller->disposed())
        co_return end;
    const meta::RecordKey before = controller->recordKey();
    auto accepted = std::make_shared<bool>(false);
    record::SaveCallBack onSaved = [accepted, callBack](const record::RecordController::Ptr &saved) {
        *accepted = true;
        if (callBack)
            callBack(saved);
    };
    record::submitRecordCommand(controller, controller->context(), std::move(onSaved), reopenPage);
    // Online the submitting state is the newest one by now; the answer lands in a state
    // without an operation. An accepted save then loads the record again from the committed
    // state, under its new key when it got one.
    const meta::Completion<> idle = whenIdle(controller);
    co_await idle;
    if (!controller->disposed() && controller->refreshing()) {
        const meta::Completion<> refreshed = controller->refreshDone();
        co_await refreshed;
    }
    end.saved = *accepted;
    if (end.saved)
        end.reopened = reopenPage ? *reopenPage : !(controller->recordKey() == before);
    co_return end;
}

} // namespace app
