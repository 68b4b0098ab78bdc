#pragma once

// The drawer in the end-to-end tests: its rows and the rows of an unfolded section, and the
// panels of "Tools" ("Financial Utilities", "System Tools"), which open one at a time under
// the entry.

#include "client_end_to_end.h"

#include "shell/models/drawer_entries.h"
#include "shell/views/app_drawer.h"

namespace end_to_end_testing {

// The visible drawer row of `entry` (the rows of the drawer's first level).
inline shell::ContextMenuRow *drawerRow(QWidget *root, shell::DrawerEntry entry)
{
    for (auto *row : root->findChildren<shell::ContextMenuRow *>())
        if (row->isVisible() && row->property("drawerEntry").toInt() == int(entry))
            return row;
    return nullptr;
}

// The visible row titled `title` of an unfolded drawer section.
inline shell::ContextMenuRow *sectionRow(QWidget *root, const QString &title)
{
    for (auto *section : root->findChildren<shell::SectionPanel *>())
        if (section->isVisible())
            for (auto *row : section->findChildren<shell::ContextMenuRow *>())
                if (row->isVisible() && row->title() == title)
                    return row;
    return nullptr;
}

// Unfolds the drawer's Administration section and answers its row `title` once it shows, else
// null (the caller taps it).
inline shell::ContextMenuRow *administrationRow(QWidget *root, const QString &title)
{
    shell::ContextMenuRow *administration = nullptr;
    if (!waitUntil([&] { return (administration = drawerRow(root, shell::DrawerEntry::Administration)) != nullptr; }))
        return nullptr;
    click(administration);
    shell::ContextMenuRow *entry = nullptr;
    waitUntil([&] { return (entry = sectionRow(root, title)) != nullptr; });
    return entry;
}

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
