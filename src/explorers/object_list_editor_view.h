#pragma once

// The two-pane editor pages' widgets: `EditorLeftPane` (the left pane with its drag handle,
// as wide as a run-wide width), `ObjectListEditorView` (a hosted list on the left, with an
// optional bar of "Refresh" and the new-item control, and on the right the details of what the
// provider holds) and `ObjectListEditorPage`, the page's scope that owns and provides the
// provider, the refresh counter and the multiple selection. The rules are in
// object_list_editor_rules.h.

#include "explorers/object_list_editor_rules.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QMenu;
class QVBoxLayout;

namespace lists {
class MultipleSelectionController;
}
namespace widgets {
class ObservableReal;
}

namespace explorers {

class ObjectListEditorViewProvider;
class RefreshCounter;

// A column as wide as `width`, with the drag handle on its right edge; a drag changes the
// width (every pane of that width follows).
class EditorLeftPane final : public QFrame {
    Q_OBJECT
public:
    EditorLeftPane(widgets::ObservableReal &width, QWidget *parent = nullptr);
    QVBoxLayout *column() const { return m_column; }
    QWidget *handle() const { return m_handle; }

private:
    QVBoxLayout *m_column;
    QWidget *m_handle;
};

// The bar under an editor's left pane: "Refresh" (adding 1 to `refresh`) on the right, the
// new-item control on the left (with `alwaysMenu` a menu button even for one entry).
QWidget *buildEditorActionBar(QWidget *context, RefreshCounter *refresh, const EditorActions &actions,
                              QWidget *parent = nullptr, bool alwaysMenu = false);

class ObjectListEditorView final : public QWidget {
    Q_OBJECT
public:
    using DetailsBuilder = std::function<QWidget *(QWidget *parent)>;

    // Finds the provider and the refresh counter above `parent` (an ObjectListEditorPage).
    ObjectListEditorView(QWidget *list, DetailsBuilder details, std::optional<EditorActions> actions,
                         QWidget *parent);

    EditorLeftPane *leftPane() const { return m_pane; }
    // Null without a bar.
    QWidget *actionBar() const { return m_bar; }
    QWidget *details() const { return m_details; }

private:
    void rebuildDetails();

    QPointer<ObjectListEditorViewProvider> m_provider;
    DetailsBuilder m_fixedDetails;
    EditorLeftPane *m_pane;
    QWidget *m_bar = nullptr;
    QVBoxLayout *m_right;
    QPointer<QWidget> m_details;
    std::optional<meta::RecordKey> m_shownKey;
};

// The scope of one object list editor page.
class ObjectListEditorPage final : public QWidget {
    Q_OBJECT
public:
    using ListBuilder = std::function<QWidget *(QWidget *parent)>;
    ObjectListEditorPage(ListBuilder list, ObjectListEditorView::DetailsBuilder details,
                         std::optional<EditorActions> actions, QWidget *parent = nullptr);
    ~ObjectListEditorPage() override;

    ObjectListEditorViewProvider *provider() const { return m_provider; }
    RefreshCounter *refreshCounter() const { return m_refresh; }
    ObjectListEditorView *view() const { return m_view; }

private:
    ObjectListEditorViewProvider *m_provider;
    RefreshCounter *m_refresh;
    std::unique_ptr<lists::MultipleSelectionController> m_selection;
    ObjectListEditorView *m_view;
};

} // namespace explorers
