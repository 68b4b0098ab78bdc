#pragma once

// The trees of saved views (object type Filter) and saved queries (Query): the hierarchy
// browser rooted at the type's root key and the action bar for the focused node (New, Edit,
// Delete, Copy, Move or Assign, Open in new tab). The rules and actions are the query
// library's; the browser, the picker and the bar come through query::PagesDependencies.

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace query {

class ViewHierarchyPanel final : public QWidget {
    Q_OBJECT

public:
    // ObjectType_Filter: the views tree; ObjectType_Query: the queries tree.
    explicit ViewHierarchyPanel(miravolt_api::ObjectType panelType, QWidget *parent = nullptr);

    miravolt_api::ObjectType panelType() const { return m_panelType; }
    const miravolt_api::ObjectKey &selectedKey() const { return m_selected; }

private:
    void rebuildActionBar();
    void choose(const miravolt_api::ObjectHeader &node);
    void openInNewTab();

    miravolt_api::ObjectType m_panelType;
    miravolt_api::ObjectKey m_selected;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_browser;
    QPointer<QWidget> m_actionBar;
};

// The views tree.
ViewHierarchyPanel *viewManagerHierarchy(QWidget *parent = nullptr);
// The queries tree.
ViewHierarchyPanel *queriesHierarchy(QWidget *parent = nullptr);

} // namespace query
