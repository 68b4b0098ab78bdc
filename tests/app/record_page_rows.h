#pragma once

// Rows the end-to-end tests of the running client look up on a record's page, on the
// add-document panel and on the home page. Include after client_end_to_end.h.

#include "client_end_to_end.h"

#include "documents/add_document_panel.h"
#include "documents/add_document_panel_state.h"
#include "shell/models/routes.h"
#include "shell/views/search_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

namespace record_page_rows {

using end_to_end_testing::click;
using end_to_end_testing::shown;
using end_to_end_testing::waitUntil;

// Opens the task drawer's group `groupKey` when it is folded. Its header is clicked only while
// its rows are out of sight, so a wait that calls this on every pass never folds it again.
inline void unfoldGroup(QWidget *drawer, const QString &groupKey)
{
    auto *group = drawer ? drawer->findChild<QWidget *>(QStringLiteral("taskGroup_") + groupKey) : nullptr;
    auto *content = group ? group->findChild<QWidget *>(QStringLiteral("groupContent")) : nullptr;
    if (content && !content->isVisible())
        if (auto *header = group->findChild<QAbstractButton *>(QStringLiteral("groupHeader")))
            click(header);
}

// The row `id` of the task drawer's group `groupKey` on `page`, the group opened first when
// folded; none when it does not come.
inline QAbstractButton *groupRow(QWidget *page, const QString &groupKey, const QString &id)
{
    QAbstractButton *row = nullptr;
    const QPointer<QWidget> guard(page);
    waitUntil([&] {
        QWidget *drawer = guard ? shown(guard, QStringLiteral("recordTaskDrawer"), 0) : nullptr;
        auto *group = drawer ? drawer->findChild<QWidget *>(QStringLiteral("taskGroup_") + groupKey) : nullptr;
        if (!group || !group->isVisible())
            return false;
        row = group->findChild<QAbstractButton *>(QStringLiteral("taskRow:") + id);
        if (row && row->isVisible() && row->isEnabled())
            return true;
        unfoldGroup(drawer, groupKey);
        row = nullptr;
        return false;
    });
    return row;
}

// The source row of the add-document panel's tile whose caption is `caption`, when shown.
inline QWidget *sourceRow(QWidget *panel, const QString &caption)
{
    for (QWidget *row : panel->findChildren<QWidget *>(QStringLiteral("buttonDialogRow")))
        if (row->isVisible())
            for (QLabel *label : row->findChildren<QLabel *>())
                if (label->text() == caption)
                    return row;
    return nullptr;
}

// Clicks `add` (a record's "New Document") and answers the add-document panel it opens, once
// loaded; none when it does not come.
inline QPointer<documents::AddDocumentPanel> openedAddDocumentPanel(QWidget *root, QAbstractButton *add)
{
    shell::Routes::clearTabGuard();
    click(add);
    QPointer<documents::AddDocumentPanel> panel;
    waitUntil([&] {
        return (panel = qobject_cast<documents::AddDocumentPanel *>(shown(root, QStringLiteral("AddDocumentPanel"), 0))) &&
               panel->state().loaded();
    });
    return panel;
}

// The home page shown in `root` (its narrow layout's tabs included); none when it does not come.
inline shell::SearchPage *shownHomePage(QWidget *root)
{
    shell::SearchPage *home = nullptr;
    waitUntil([&] {
        for (auto *found : root->findChildren<shell::SearchPage *>())
            if (found->isVisible() && found->model())
                home = found;
        return home != nullptr;
    });
    return home;
}

} // namespace record_page_rows
