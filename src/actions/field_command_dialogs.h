#pragma once

// The dialogs the field commands open, installed behind their hooks: the overwrite options
// of a standard action applied to an action (commands::FieldCommandDependencies::
// applyStandardActionDialog), the calculator of a number field (…::calculator) and the
// transaction date dialog (widgets::FeatureDialogFactories::transactionDate). Each is shown
// on the navigator above the caller's context; a context without a widget answers as closed.

#include <QCoroTask>

#include <memory>
#include <optional>

class QObject;

namespace miravolt_api {
class ApplyStandardActionCommand;
} // namespace miravolt_api

namespace actions {

// "Cancel" and "Continue" around the overwrite options panel over a copy of `command`; a tap
// outside counts as "Cancel". Answers the copy with the user's choice after "Continue".
QCoro::Task<std::shared_ptr<const miravolt_api::ApplyStandardActionCommand>> openApplyStandardActionDialog(
    QObject *context, std::shared_ptr<const miravolt_api::ApplyStandardActionCommand> command);

// The calculator dialog: the value handed on "Ok", none after any other close.
QCoro::Task<std::optional<double>> openCalculatorDialog(QObject *context);

// Installs the three over the hooks' current sets (run after the command views are installed),
// and the completion date and notes dialog as the completion launcher's factory.
void installFieldCommandDialogs();

} // namespace actions
