#pragma once

// Steps on an object page of the client's wiring that several tests take: reading and editing
// the asset's description through its form row, finding a field's row and a label, showing a
// tab, and whether the page has settled.

#include "form/record_form.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/change.h"
#include "meta/records/record_state.h"
#include "meta/values/string_value.h"
#include "pages/object_page.h"
#include "widgets/tabs/tab_controller.h"

#include "../lists/wait_until.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace app_testing {

// The form row of `path` on the page (on the tab shown, when asked); null until the form
// has made it.
inline form::RecordField *rowOf(QWidget *page, const std::string &path, bool onShownTab = false)
{
    for (form::RecordField *row : page->findChildren<form::RecordField *>()) {
        const auto attribute = row->fieldState().field().objectAttribute();
        if (attribute && attribute->path() == path && (!onShownTab || row->isVisible()))
            return row;
    }
    return nullptr;
}

// Whether the page shows a label with exactly `text`.
inline bool showsLabel(QWidget *page, const QString &text)
{
    for (QLabel *label : page->findChildren<QLabel *>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

inline std::string description(pages::ObjectPage &page)
{
    const meta::LooseValue value = page.controller().currentState()->objectRecord()["AssetDescription"];
    const auto *text = std::get_if<std::string>(&value);
    return text ? *text : std::string();
}

// The form row of the field `name`, once the form shows it; null when it does not in time.
inline form::RecordField *formRow(pages::ObjectPage &page, const std::string &name)
{
    form::RecordField *row = nullptr;
    lists_testing::waitUntil([&] {
        for (auto *field : page.findChildren<form::RecordField *>())
            if (field->fieldState().field().name() == name)
                row = field;
        return row != nullptr;
    });
    return row;
}

// Writes `text` into the description through the field state of its form row, as its input
// does, and waits until the page holds the change.
inline void setDescription(pages::ObjectPage &page, const std::string &text)
{
    form::RecordField *row = formRow(page, "AssetDescription");
    ASSERT_TRUE(row);
    row->fieldState().performUpdate(meta::makeUpdate(std::make_shared<const meta::StringValue>(text)));
    ASSERT_TRUE(lists_testing::waitUntil([&] { return page.hasUnsavedChanges(); }));
}

// Appends `text` to the description.
inline void editDescription(pages::ObjectPage &page, const std::string &text)
{
    setDescription(page, description(page) + text);
}

// Shows the page's tab of that title; its content once shown, else null.
inline QWidget *showTab(pages::ObjectPage &page, const std::string &title)
{
    int index = -1;
    if (!lists_testing::waitUntil([&] {
            if (!page.tabController())
                return false;
            for (std::size_t i = 0; i < page.tabs().size(); ++i)
                if (page.tabs()[i].title == title)
                    index = int(i);
            return index >= 0;
        }))
        return nullptr;
    page.tabController()->setIndex(index);
    QWidget *tab = nullptr;
    lists_testing::waitUntil([&] { return (tab = page.tabContent(index)) && tab->isVisible(); });
    return tab;
}

inline bool settled(pages::ObjectPage &page)
{
    const meta::RecordStatePtr state = page.controller().currentState();
    return state && !state->op() && !page.saving();
}

} // namespace app_testing
