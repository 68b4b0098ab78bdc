// A field whose value depends on another: when the other changes, the dependent is cleared;
// when the other's change is discarded, so is the dependent's.
#include "commands/field_guard_commands.h"
#include "commands/field_command.h"

#include "meta/metadata/attribute_reference.h"
#include "meta/records/change.h"
#include "meta/records/change_map.h"
#include "meta/records/field_state.h"

namespace commands {

namespace clear_dependents_detail {

FieldCommand clearDependentFieldCommand(std::shared_ptr<const meta::AttributeReference> attribute, std::string dependent)
{
    FieldCommandFields fields;
    // The id names both the attribute and the dependent, so commands for different pairs do not
    // collide.
    fields.id = "clear_dependent(" + attribute->toString() + ", " + dependent + ")";
    fields.caption = "Clear " + dependent + " when " + attribute->toString() + " changes";
    fields.applicableAttributes = {attribute};
    fields.commandAvailable = [](const meta::FieldState &state) { return !state.readOnly(); };
    // Answers true without asking, so editing is not held up; the work is done in run, after the
    // change.
    fields.intentToChange = [](QObject *, meta::FieldState &) -> QCoro::Task<bool> { co_return true; };
    fields.run = [dependent](QObject *, meta::FieldState &state) {
        const meta::ChangePtr own = state.change();
        // No change, or one of type none, means the field is back at its stored value.
        // makeNoChange then takes back the dependent's pending change, while any other change
        // clears the dependent, even one that itself clears the field.
        const bool discarded = !own || own->type() == meta::ChangeType::none;
        state.performUpdates(meta::ChangeMap{{dependent, discarded ? meta::makeNoChange() : meta::makeCleared()}});
    };
    return FieldCommand(std::move(fields));
}

} // namespace clear_dependents_detail

FieldCommand newClearSubContractorWhenContractorChangesFieldCommand()
{
    return clear_dependents_detail::clearDependentFieldCommand(
        std::make_shared<const meta::AttributeReference>(miravolt_api::ObjectType_Action, "ContractorID"), "SubContractorID");
}

} // namespace commands
