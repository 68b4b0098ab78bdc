// The state of the cyclic actions dialog of an asset: the refresh counter, the upper pane's
// height and the four operations, each making its calls of the action service directly.
#include "commands/command_dependencies.h"
#include "commands/cyclic_action_commands.h"

#include "api/action_service_client.h"
#include "api/helpers/info_notification.h"
#include "api/signin/current_api_client.h"

#include "meta/keys/object_key.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

#include <exception>
#include <optional>

namespace commands {

namespace {

using miravolt_api::ObjectKey;

void inform(const char *text)
{
    api::sendInfoNotification({QString::fromUtf8(text)});
}

void postFailure(const meta::FailurePtr &failure)
{
    meta::sendNotification(meta::UnknownErrorNotification::of(failure));
}

// Turns whatever was thrown into an Err, so exceptions and failed results reach the user through
// the same notification.
void postThrown(std::exception_ptr thrown)
{
    postFailure(std::make_shared<const meta::Err>(meta::Err::coerce(thrown)));
}

// The details of `cycle` on the asset; none when the call fails or answers nothing.
QCoro::Task<std::optional<miravolt_api::GetCyclicActionDetailsResponse>> loadDetails(ObjectKey cycle, std::int32_t assetId)
{
    miravolt_api::GetCyclicActionDetailsRequest request;
    *request.mutable_cyclicactionobjectkey() = cycle;
    request.set_assetid(assetId);
    QCoro::Task<meta::Result<miravolt_api::GetCyclicActionDetailsResponse>> loading = api::currentApiClient().call(
        [request](const api::Api &api) { return api.action().getCyclicActionDetails(request); });
    const meta::Result<miravolt_api::GetCyclicActionDetailsResponse> result = co_await std::move(loading);
    // The error itself is dropped here, so the caller decides what the user sees: editDetails
    // shows its own text, removeCycles just ends with false.
    if (result.isFailure() || !result.value())
        co_return std::nullopt;
    co_return *result.value();
}

} // namespace

CyclicActionModel::CyclicActionModel(CyclicActionDialogRequest request, QObject *parent)
    : QObject(parent), m_request(std::move(request))
{
}

CyclicActionModel::~CyclicActionModel() = default;

void CyclicActionModel::dragDivider(double dy, double body)
{
    // The drag starts from the height shown for this body, not from the stored one. If 400 is
    // stored but 300 is shown, a move of -10 asks for 290, not 390, and the divider follows the
    // pointer at once.
    const double shown = upperPaneHeight(body);
    // The namespace is needed: the bare name would find the member function, which takes only the
    // body.
    const double moved = cyclic_actions::upperPaneHeight(shown + dy, body);
    // A drag that leaves the height as it was, such as one held at a limit, sends no signal.
    if (moved == m_requestedUpper)
        return;
    m_requestedUpper = moved;
    Q_EMIT requestedUpperHeightChanged();
}

double CyclicActionModel::upperPaneHeight(double body) const
{
    // The stored height is left alone and the rule is applied on each read, so a change of the
    // body's height needs no update here.
    return cyclic_actions::upperPaneHeight(m_requestedUpper, body);
}

void CyclicActionModel::refresh()
{
    // The signal carries the raised number, so two refreshes in a row still give listeners two
    // different values.
    ++m_refreshCounter;
    Q_EMIT refreshCounterChanged(m_refreshCounter);
}

QCoro::Task<bool> CyclicActionModel::startCycles(CyclicActionSelection selection)
{
    // count() looks at the `selected` keys, while the keys sent below come from `apiKeys`.
    if (selection.count() == 0) {
        inform(cyclic_actions::nothingToStartText);
        co_return false;
    }
    // All cycles go in one command, so there is one result for the whole selection, unlike
    // createActions, which sends a command for each cycle.
    miravolt_api::StartCyclicActionCommand command;
    *command.mutable_assetobjectkey() = m_request.assetKey;
    for (const ObjectKey &key : selection.cyclicActionKeys())
        *command.add_cyclicactionobjectkeys() = key;
    QCoro::Task<bool> changing = changeCycles(
        [command]() -> QCoro::Task<std::optional<meta::Result<google::protobuf::Empty>>> {
            QCoro::Task<meta::Result<google::protobuf::Empty>> sending = api::currentApiClient().call(
                [command](const api::Api &api) { return api.action().startCyclicAction(command); });
            co_return co_await std::move(sending);
        },
        cyclic_actions::startedText);
    co_return co_await std::move(changing);
}

// Works in two calls, a load and then the removal, both inside the callback, so that changeCycles
// handles a failure or an exception from either.
QCoro::Task<bool> CyclicActionModel::removeCycles(CyclicActionSelection selection)
{
    if (selection.count() == 0) {
        inform(cyclic_actions::nothingToRemoveText);
        co_return false;
    }
    const std::int32_t assetId = m_request.assetKey.int32value();
    QCoro::Task<bool> changing = changeCycles(
        [cycles = selection.cyclicActionKeys(), assetId]() -> QCoro::Task<std::optional<meta::Result<google::protobuf::Empty>>> {
            // The count above was taken from another list, so there may still be no key here, and
            // front() on an empty vector is undefined. None makes changeCycles return false
            // without a message.
            if (cycles.empty())
                co_return std::nullopt;
            QCoro::Task<std::optional<miravolt_api::GetCyclicActionDetailsResponse>> loading =
                loadDetails(cycles.front(), assetId);
            const std::optional<miravolt_api::GetCyclicActionDetailsResponse> details = co_await std::move(loading);
            if (!details)
                co_return std::nullopt;
            miravolt_api::RemoveCyclicActionCommand command;
            // The first cycle's details are loaded for this id alone, and it stands for all the
            // cycles in the command.
            command.set_assetid(details->details().assetid());
            for (const ObjectKey &key : cycles)
                *command.add_cyclicactionobjectkeys() = key;
            QCoro::Task<meta::Result<google::protobuf::Empty>> sending = api::currentApiClient().call(
                [command](const api::Api &api) { return api.action().removeCyclicAction(command); });
            co_return co_await std::move(sending);
        },
        cyclic_actions::removedText);
    co_return co_await std::move(changing);
}

// Shared end of starting and removing. `calls` answers none to stop quietly, a failure to be
// posted, or a success, which refreshes the model and shows `doneText`. It is taken by value
// because the callbacks are coroutine lambdas: their captures live in the function object, which
// must stay alive in this frame until the await is over.
QCoro::Task<bool> CyclicActionModel::changeCycles(
    std::function<QCoro::Task<std::optional<meta::Result<google::protobuf::Empty>>>()> calls, const char *doneText)
{
    // The model may be destroyed while the call runs, so after the await it is reached only
    // through this pointer.
    QPointer<CyclicActionModel> self(this);
    try {
        QCoro::Task<std::optional<meta::Result<google::protobuf::Empty>>> calling = calls();
        const std::optional<meta::Result<google::protobuf::Empty>> result = co_await std::move(calling);
        if (!result)
            co_return false;
        if (result->isFailure()) {
            postFailure(result->error());
            co_return false;
        }
    } catch (...) {
        postThrown(std::current_exception());
        co_return false;
    }
    // Without the model there is nothing to refresh, but the change was made, so the text is still
    // shown and the result is true.
    if (self)
        self->refresh();
    inform(doneText);
    co_return true;
}

// Creates one action for each cycle, then closes the dialog and opens the new actions. True means
// at least one was created, not that all were.
QCoro::Task<bool> CyclicActionModel::createActions(QObject *context, CyclicActionSelection selection)
{
    if (selection.count() == 0) {
        inform(cyclic_actions::nothingToCreateText);
        co_return false;
    }
    QPointer<CyclicActionModel> self(this);
    QPointer<QObject> guarded(context);
    // Copied before the first await, since m_request goes away with the model while the loop may
    // still be running.
    const ObjectKey asset = m_request.assetKey;
    // Key and title are gathered first, so that no page opens until all the calls are done.
    struct Created {
        ObjectKey action;
        std::string caption;
    };
    std::vector<Created> created;
    for (const ObjectKey &cycle : selection.cyclicActionKeys()) {
        try {
            miravolt_api::CreateCyclicActionCommand command;
            *command.mutable_assetobjectkey() = asset;
            *command.add_cyclicactionobjectkeys() = cycle;
            QCoro::Task<meta::Result<google::protobuf::Int32Value>> creating = api::currentApiClient().call(
                [command](const api::Api &api) { return api.action().createCyclicAction(command); });
            const meta::Result<google::protobuf::Int32Value> result = co_await std::move(creating);
            if (result.isFailure()) {
                postFailure(result.error());
                // A failed result costs only this cycle, while an exception ends the loop below;
                // in both cases the actions made so far are still opened.
                continue;
            }
            google::protobuf::Int32Value id;
            id.set_value(result.value() ? result.value()->value() : 0);
            QCoro::Task<meta::Result<miravolt_api::ActionEntity>> loading =
                api::currentApiClient().call([id](const api::Api &api) { return api.action().getAction(id); });
            const meta::Result<miravolt_api::ActionEntity> action = co_await std::move(loading);
            // The load only supplies the title. If it fails, the action exists all the same and is
            // kept with an empty caption.
            std::string caption;
            if (!action.isFailure() && action.value())
                caption = action.value()->record().actiondescription().value();
            created.push_back({meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id.value()}), std::move(caption)});
        } catch (...) {
            postThrown(std::current_exception());
            break;
        }
    }
    if (created.empty())
        co_return false;
    // The dialog (or its page) closes once; the new actions open where it was.
    const CommandDependencies &dependencies = CommandDependencies::current();
    // If the context has gone during the calls, no route is closed and the actions open with a
    // null context.
    QObject *where = guarded ? dependencies.popRoute(guarded.data()) : nullptr;
    for (const Created &made : created) {
        // The task is not awaited, so the loop does not wait for one page before it opens the
        // next.
        QCoro::Task<void> opening = dependencies.showObject(
            where, ObjectRouteRequest{.title = made.caption,
                                      .key = meta::RecordKey(meta::RecordType::Object, made.action, std::nullopt,
                                                             std::nullopt, ""),
                                      .isNewAction = true});
    }
    if (self)
        self->refresh();
    // The number is that of the actions created: with 5 cycles chosen and 2 failed, the text
    // starts with 3.
    api::sendInfoNotification({QString::number(created.size()) + QString::fromUtf8(cyclic_actions::createdSuffix)});
    co_return true;
}

QCoro::Task<void> CyclicActionModel::editDetails(QObject *context, CyclicActionSelection selection)
{
    if (selection.count() == 0) {
        inform(cyclic_actions::nothingToEditText);
        co_return;
    }
    const std::vector<ObjectKey> cycles = selection.cyclicActionKeys();
    // Reached when `selected` holds cyclic actions but `apiKeys` holds none; there is then no
    // cycle to load.
    if (cycles.empty()) {
        inform(cyclic_actions::detailsNotLoadedText);
        co_return;
    }
    QPointer<CyclicActionModel> self(this);
    QPointer<QObject> guarded(context);
    QCoro::Task<std::optional<miravolt_api::GetCyclicActionDetailsResponse>> loading =
        loadDetails(cycles.front(), m_request.assetKey.int32value());
    const std::optional<miravolt_api::GetCyclicActionDetailsResponse> details = co_await std::move(loading);
    if (!details) {
        inform(cyclic_actions::detailsNotLoadedText);
        co_return;
    }
    // Either may have been destroyed during the load: m_request is read below, and the dialog
    // needs a living context.
    if (!self || !guarded)
        co_return;
    CyclicActionDetailsDialogRequest request{
        .details = std::make_shared<const miravolt_api::GetCyclicActionDetailsResponse>(*details),
        .assetKey = m_request.assetKey,
        .count = selection.count(),
        .cyclicActionKeys = cycles,
        .onDone =
            [self] {
                // The save can outlast this model, so the callback holds the guarded pointer
                // instead of a bare `this`.
                if (self)
                    self->refresh();
            },
    };
    QCoro::Task<void> shown = CommandDependencies::current().cyclicActionDetailsDialog(guarded.data(), std::move(request));
    co_await std::move(shown);
}

} // namespace commands

#include "moc_cyclic_action_commands.cpp"
