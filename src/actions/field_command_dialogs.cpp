/*
 * Shows dialogs as coroutines and hooks them into the launchers other code calls. Each coroutine
 * finds the widget above its context, pushes a dialog on that widget's navigator and sleeps until
 * it closes. The answer travels through shared state that the dialog's callbacks write and the
 * coroutine reads after waking.
 */
#include "actions/field_command_dialogs.h"
#include "actions/completion_date_notes_view.h"

#include "actions/calculator_dialog.h"
#include "actions/overwrite_options_panel.h"
#include "actions/transaction_date_dialog.h"
#include "actions/widget_above.h"
#include "commands/field_command_dependencies.h"
#include "widgets/dialogs/dialog_launchers.h"
#include "widgets/dialogs/dialog_panel.h"
#include "widgets/navigation/navigator.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <QPointer>

namespace actions {

QCoro::Task<std::shared_ptr<const miravolt_api::ApplyStandardActionCommand>> openApplyStandardActionDialog(
    QObject *context, std::shared_ptr<const miravolt_api::ApplyStandardActionCommand> command)
{
    QWidget *widget = widgetAbove(context);
    if (!widget || !command)
        co_return std::shared_ptr<const miravolt_api::ApplyStandardActionCommand>();
    // The panel edits this copy, so the caller's command stays as it was even when the user
    // changes options and then cancels.
    auto choice = std::make_shared<miravolt_api::ApplyStandardActionCommand>(*command);
    // Shared between the button's callback and this coroutine. Only "Continue" sets it, so a close
    // by any other way leaves it false and the answer is null.
    auto continued = std::make_shared<bool>(false);
    widgets::Navigator *navigator = widgets::Navigator::of(widget);
    auto *panel = new OverwriteOptionsPanel(choice);
    panel->setMinimumWidth(480);
    auto *dialog = new widgets::DialogPanel(
        panel, {{QStringLiteral("Cancel"), [] {}}, {QStringLiteral("Continue"), [continued] { *continued = true; }}}, {},
        navigator);
    dialog->setObjectName(QStringLiteral("applyStandardActionDialog"));
    dialog->setMaximumWidth(560);
    meta::Completion<> closed = navigator->push(dialog, {.dialog = true, .barrierDismissible = true});
    co_await closed;
    co_return *continued ? std::shared_ptr<const miravolt_api::ApplyStandardActionCommand>(choice) : std::shared_ptr<const miravolt_api::ApplyStandardActionCommand>();
}

QCoro::Task<std::optional<double>> openCalculatorDialog(QObject *context)
{
    QWidget *widget = widgetAbove(context);
    if (!widget)
        co_return std::nullopt;
    // Stays empty until the calculator hands over a value, which keeps a result of 0 distinct from
    // no answer.
    auto value = std::make_shared<std::optional<double>>();
    widgets::Navigator *navigator = widgets::Navigator::of(widget);
    // The dialog's close callback may run after the navigator is gone; the guarded pointer is then
    // null and the pop is skipped.
    QPointer<widgets::Navigator> guarded = navigator;
    auto *dialog = new CalculatorDialog([value](double v) { *value = v; },
                                        [guarded] {
                                            if (guarded)
                                                guarded->pop();
                                        },
                                        navigator);
    meta::Completion<> closed = navigator->push(dialog, {.dialog = true, .barrierDismissible = true});
    co_await closed;
    co_return *value;
}

void installFieldCommandDialogs()
{
    // Starts from the current set and replaces two entries, so hooks installed earlier survive.
    // Installing a newly built set would drop them.
    commands::FieldCommandDependencies dependencies = commands::FieldCommandDependencies::current();
    dependencies.applyStandardActionDialog = openApplyStandardActionDialog;
    dependencies.calculator = openCalculatorDialog;
    commands::FieldCommandDependencies::install(std::move(dependencies));
    // Setting an empty set hands back the one in place. Until the set is put back at the end, no
    // factories are installed, so nothing in between may open such a dialog.
    widgets::FeatureDialogFactories factories = widgets::setFeatureDialogFactories({});
    factories.transactionDate = [](const widgets::TransactionDateDialogArgs &args) -> QWidget * {
        return newTransactionDateDialog(args);
    };
    factories.completion = [](const widgets::CompletionDialogArgs &args) -> QWidget * {
        return newCompletionDateNotesDialog(args);
    };
    widgets::setFeatureDialogFactories(std::move(factories));
}

} // namespace actions
