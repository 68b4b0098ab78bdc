#pragma once

// The drawer's "Tools" in the end-to-end tests: its panels ("Financial Utilities", "System
// Tools") open one at a time under the entry.

#include "client_end_to_end.h"

#include "shell/models/drawer_entries.h"
#include "shell/views/app_drawer.h"

namespace end_to_end_testing {

// Opens "Tools" and then its panel whose list is named `listName` ("FinancialUtilities",
// "SystemTools"), tapping each header in turn; answers the list once it shows, else null.
inline shell::UtilityList *openToolsList(QWidget *root, const QString &listName)
{
    shell::ContextMenuRow *tools = nullptr;
    if (!waitUntil([&] {
            for (auto *row : root->findChildren<shell::ContextMenuRow *>())
                if (row->isVisible() && row->property("drawerEntry").toInt() == int(shell::DrawerEntry::Tools))
                    tools = row;
            return tools != nullptr;
        }))
        return nullptr;
    click(tools);
    shell::UtilityList *list = nullptr;
    int next = 0;
    waitUntil([&] {
        for (auto *section : root->findChildren<shell::SectionPanel *>()) {
            if (!section->isVisible() || !section->accordion())
                continue;
            list = section->findChild<shell::UtilityList *>(listName);
            if (list && list->isVisible())
                return true;
            if (section->accordion()->header(next % 2))
                section->accordion()->tapHeader(next++ % 2);
        }
        return false;
    });
    return list && list->isVisible() ? list : nullptr;
}

} // namespace end_to_end_testing
