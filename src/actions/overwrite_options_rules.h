#pragma once

// Which of an action's existing values a standard action applied to it may overwrite. The
// command message is the only state: "Select All" reads and writes its Overwrite flag, the five
// option rows the fields of its OverwriteOptions; ticking all five moves the choice back to
// Overwrite, and a row ticked after Overwrite starts options that all equal Overwrite.

#include <QString>

#include <optional>
#include <vector>

namespace miravolt_api {
class ApplyStandardActionCommand;
} // namespace miravolt_api

namespace actions {

class OverwriteOptionsRules {
public:
    enum class Row { selectAll, actionDescription, actionType, organisationUnit, urgency, actionCategory };

    // The rows in the order shown, each with its label.
    struct RowLabel {
        Row row;
        QString label;
    };
    static const std::vector<RowLabel> &rows();

    // Reads and writes `command`, which must outlive the rules.
    explicit OverwriteOptionsRules(miravolt_api::ApplyStandardActionCommand &command)
        : m_command(command)
    { }

    bool ticked(Row row) const;
    // A box's report: none leaves "Select All" as it is and unticks an option row.
    void set(Row row, std::optional<bool> value);

private:
    miravolt_api::ApplyStandardActionCommand &m_command;
};

} // namespace actions
