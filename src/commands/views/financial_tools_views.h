#pragma once

// The screens of the financial tools' commands (commands::FinancialToolsViews): the postings
// dialog (around the installed postings list), the posting preview grid, the user preference a
// tool's filter is remembered in and the notification scope of a posting's job. Part of
// installCommandViews; the postings list and the transaction comment dialog are installed by
// the valuation transaction screens.

namespace commands {

void installFinancialToolsViews();

} // namespace commands
