/*
 * Maps the six check-box rows onto a message whose Overwrite flag and OverwriteOptions share a
 * one-of, so setting either clears the other. ticked() derives a row from whichever of the two is
 * set, and set() moves the message from one form to the other when a change calls for it. Nothing
 * is cached here, so one change can alter the state of other rows, and a caller has to read them
 * again afterwards.
 */
#include "actions/overwrite_options_rules.h"

#include "miravolt_software/api_v4/actions.pb.h"

namespace actions {

namespace {

using miravolt_api::ApplyStandardActionCommand;
using miravolt_api::ApplyStandardActionOverwriteOptions;
using Row = OverwriteOptionsRules::Row;

// The option field of a row; Account and ActionNotes have no row and stay false.
bool option(const ApplyStandardActionOverwriteOptions &options, Row row)
{
    switch (row) {
    case Row::actionDescription: return options.actiondescription();
    case Row::actionType: return options.actiontype();
    case Row::organisationUnit: return options.assignto();
    case Row::urgency: return options.urgency();
    case Row::actionCategory: return options.actioncategory();
    case Row::selectAll: break;
    }
    return false;
}

void setOption(ApplyStandardActionOverwriteOptions &options, Row row, bool value)
{
    switch (row) {
    case Row::actionDescription: options.set_actiondescription(value); break;
    case Row::actionType: options.set_actiontype(value); break;
    case Row::organisationUnit: options.set_assignto(value); break;
    case Row::urgency: options.set_urgency(value); break;
    case Row::actionCategory: options.set_actioncategory(value); break;
    case Row::selectAll: break;
    }
}

// Leaves out selectAll: option() gives false for it, so allTrue() could not succeed with it in the
// list. A new option row belongs here and in both switches.
constexpr Row optionRows[] = {Row::actionDescription, Row::actionType, Row::organisationUnit, Row::urgency,
                              Row::actionCategory};

bool allTrue(const ApplyStandardActionOverwriteOptions &options)
{
    for (const Row row : optionRows)
        if (!option(options, row))
            return false;
    return true;
}

ApplyStandardActionOverwriteOptions newAllEqual(bool value)
{
    ApplyStandardActionOverwriteOptions options;
    for (const Row row : optionRows)
        setOption(options, row, value);
    return options;
}

} // namespace

const std::vector<OverwriteOptionsRules::RowLabel> &OverwriteOptionsRules::rows()
{
    static const std::vector<RowLabel> labels{
        {Row::selectAll, QStringLiteral("Select All")},
        {Row::actionDescription, QStringLiteral("Action Description")},
        {Row::actionType, QStringLiteral("Action Type")},
        {Row::organisationUnit, QStringLiteral("Organisation Unit")},
        {Row::urgency, QStringLiteral("Action Urgency")},
        {Row::actionCategory, QStringLiteral("Action Category")},
    };
    return labels;
}

// While Overwrite is set it answers for the whole list: true ticks six rows, false none. With
// neither form set, the default options are read and the rows come out unticked.
bool OverwriteOptionsRules::ticked(Row row) const
{
    if (row == Row::selectAll || m_command.has_overwrite())
        return m_command.has_overwrite() && m_command.overwrite();
    return option(m_command.overwriteoptions(), row);
}

void OverwriteOptionsRules::set(Row row, std::optional<bool> value)
{
    if (row == Row::selectAll) {
        if (value)
            m_command.set_overwrite(*value);
        return;
    }
    // Unticking urgency while Overwrite is true first makes options with five true fields, then
    // clears one, so the other four stay ticked.
    if (!m_command.has_overwriteoptions()) {
        // Read before the options replace Overwrite in the one-of.
        const bool all = m_command.has_overwrite() && m_command.overwrite();
        *m_command.mutable_overwriteoptions() = newAllEqual(all);
    }
    setOption(*m_command.mutable_overwriteoptions(), row, value.value_or(false));
    // Setting Overwrite drops the options from the one-of.
    if (allTrue(m_command.overwriteoptions()))
        m_command.set_overwrite(true);
}

} // namespace actions
