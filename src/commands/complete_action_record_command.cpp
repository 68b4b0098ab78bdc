#include "commands/completion_commands.h"

#include "commands/command_dependencies.h"
#include "commands/record_command_spec.h"

#include "meta/values/api_decimal.h"

#include "miravolt_software/api_v4/action_completion.pb.h"
#include "miravolt_software/api_v4/actions.pb.h"

namespace commands {

namespace {

// -1, 0 or 1 as a is below, equal to or above b (both exact, any scale).
int compareDecimals(const meta::ExactDecimal &a, const meta::ExactDecimal &b)
{
    using BigInt = meta::ExactDecimal::BigInt;
    const std::int32_t scale = std::max(a.scale(), b.scale());
    BigInt left = a.unscaled();
    BigInt right = b.unscaled();
    for (std::int32_t step = a.scale(); step < scale; ++step)
        left *= 10;
    for (std::int32_t step = b.scale(); step < scale; ++step)
        right *= 10;
    return left < right ? -1 : (left > right ? 1 : 0);
}

} // namespace

bool needsManualResidualConfirmation(const miravolt_api::GetActionCompletionDetailsResponse &details)
{
    for (const miravolt_api::ActionCompletionDetails &detail : details.details()) {
        if (detail.actiontype() != miravolt_api::ActionType_Disposal || !detail.mancalcres() || !detail.has_disposalprocess())
            continue;
        const miravolt_api::DisposalActionCompletionProcess &disposal = detail.disposalprocess();
        if (!disposal.has_measurementafterdisposal() || meta::ApiDecimal::isEmpty(disposal.measurementafterdisposal()))
            continue;
        const meta::ExactDecimal after = meta::ApiDecimal::toDecimal(disposal.measurementafterdisposal());
        const meta::ExactDecimal current = meta::ApiDecimal::toDecimal(disposal.currentmeasurement());
        if (compareDecimals(after, meta::ExactDecimal()) > 0 && compareDecimals(after, current) < 0)
            return true;
    }
    return false;
}

QCoro::Task<bool> confirmChangeOfManualResidual(QObject *context, FormState form)
{
    const auto &details = commandOf<miravolt_api::GetActionCompletionDetailsResponse>(form);
    if (!needsManualResidualConfirmation(details))
        co_return true;
    QCoro::Task<std::optional<bool>> asking = CommandDependencies::current().confirmationDialog(
        context, "Confirm Completion",
        "The residual value of the Asset for which you are doing this disposal has been set to be manually calculated.\n"
        "You may need to adjust the residual value of this Asset as a result of completing this Action.");
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}

} // namespace commands
