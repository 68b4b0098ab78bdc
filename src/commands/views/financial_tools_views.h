#pragma once

// The screens of the financial tools' commands (commands::FinancialToolsViews): the postings
// dialog, the posting preview grid, the transaction comment dialog, the user preference a
// tool's filter is remembered in and the notification scope of a posting's job. Part of
// installCommandViews.

namespace commands {

void installFinancialToolsViews();

} // namespace commands
