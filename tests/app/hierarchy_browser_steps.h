#pragma once

// Steps in the hierarchy browser of the client's wiring that several tests take: the rows it
// shows and a click on one of them.

#include "explorers/hierarchy_browser.h"

#include <QListView>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace hierarchy_browser_steps {

using explorers::HierarchyBrowser;

// The names of the rows a browser shows, in order ("" for the status rows).
inline QStringList rowNames(const HierarchyBrowser &browser)
{
    QStringList names;
    for (const explorers::HierarchyBrowserRow &row : browser.state()->rows())
        if (row.kind == explorers::HierarchyBrowserRow::Kind::Node && row.item.header)
            names << QString::fromStdString(row.item.header->objectname()) + (row.selected ? "*" : "");
    return names;
}

inline int rowOf(const HierarchyBrowser &browser, const QString &name)
{
    const auto &rows = browser.state()->rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == explorers::HierarchyBrowserRow::Kind::Node && rows[i].item.header &&
            QString::fromStdString(rows[i].item.header->objectname()) == name)
            return int(i);
    return -1;
}

// A click on the row's name, or on its expand arrow.
inline void clickRow(HierarchyBrowser &browser, const QString &name, bool onArrow = false)
{
    const int row = rowOf(browser, name);
    ASSERT_GE(row, 0) << name.toStdString() << " in " << rowNames(browser).join(", ").toStdString();
    browser.view()->scrollTo(browser.state()->model()->index(row));
    const QRect rect = browser.rowRect(row);
    const QPoint at = onArrow ? browser.expanderRect(row).center() : QPoint(rect.left() + rect.width() / 2, rect.center().y());
    QTest::mouseClick(browser.view()->viewport(), Qt::LeftButton, {}, at);
}

} // namespace hierarchy_browser_steps
