#pragma once

// The panels of a filter builder's views and output fields and the attribute set drop-down.
// They draw the controller's views and fields and change them only through its operations;
// the rules are the query library's (criterion_canvas_rules.h).

#include "query/view_editor_controller.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace widgets {
class IconButton;
}

namespace query {

enum class ViewFieldType { DEFAULT, AVAILABLE, SELECTED };
// "ViewFieldType.DEFAULT".
QString viewFieldTypeText(ViewFieldType type);

class FilterableSection;

// The views of a filter builder's field list, loaded once per list (ListViewFields):
// AVAILABLE lists availableViews as lines with a check box; DEFAULT (availableViews) and
// SELECTED (selectedViews) as sections of fields, at most one open.
class ViewFieldListWidgetForQueryFilter final : public QWidget {
    Q_OBJECT

public:
    ViewFieldListWidgetForQueryFilter(ViewEditorController *controller, ViewFieldType type, QString title,
                                      bool selectable, QWidget *parent = nullptr);

    ViewFieldType type() const { return m_type; }
    // "loading ...", the error text, or "" once loaded.
    QString statusText() const;
    int expandedIndex() const { return m_expanded; }
    std::vector<FilterableSection *> sections() const;
    // The check boxes of an AVAILABLE list, one per view.
    std::vector<QCheckBox *> viewBoxes() const;

private:
    QCoro::Task<void> load();
    void redraw();

    QPointer<ViewEditorController> m_controller;
    ViewFieldType m_type;
    bool m_selectable;
    QLabel *m_status;
    QWidget *m_body;
    QVBoxLayout *m_rows;
    bool m_loaded = false;
    int m_expanded = -1;
    QString m_drawn;
};

// One view's fields: a search field (unless selectable), then a line per field found.
class FilterableSection final : public QWidget {
    Q_OBJECT

public:
    FilterableSection(ViewEditorController *controller, int index, QString title,
                      std::vector<miravolt_api::ViewField> fields, bool selectable, bool open,
                      std::function<void(bool open)> onToggled, QWidget *parent = nullptr);

    bool isOpen() const;
    QLineEdit *search() const { return m_search; }
    // The labels of the lines shown.
    QStringList shownLabels() const;
    // The line of the field labelled `label`, or null.
    QWidget *line(const QString &label) const;

private:
    void refill();

    QPointer<ViewEditorController> m_controller;
    std::vector<miravolt_api::ViewField> m_fields;
    bool m_selectable;
    QToolButton *m_header;
    QWidget *m_content;
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_lines;
};

// The chosen output fields in their order ("<qView> | <label>"), with the move buttons while
// one is highlighted. Asks the server which fields are chosen (ListAvailableViewFields).
class SelectedFieldsPanel final : public QWidget {
    Q_OBJECT

public:
    SelectedFieldsPanel(ViewEditorController *controller, std::string contextSuffix, QWidget *parent = nullptr);

    QString statusText() const;
    QStringList lines() const;
    std::optional<int> highlighted() const;
    // A tap on the line of output field `index`.
    void tapLine(int index);
    // Unticks output field `index`.
    void untick(int index);
    std::vector<widgets::IconButton *> moveButtons() const { return m_moves; }

private:
    QCoro::Task<void> load();
    void redraw();

    QPointer<ViewEditorController> m_controller;
    std::string m_contextSuffix;
    bool m_waiting = true;
    std::optional<std::string> m_error;
    std::optional<miravolt_api::ViewField> m_highlighted;
    QLabel *m_status;
    QWidget *m_list;
    QVBoxLayout *m_listRows;
    QWidget *m_actions;
    std::vector<widgets::IconButton *> m_moves;
};

// The content of the dialogs that set a list's output fields: "Available Fields" beside the
// chosen ones.
class SetViewFieldsContentWidget final : public QWidget {
    Q_OBJECT

public:
    SetViewFieldsContentWidget(ViewEditorController *controller, std::string contextSuffix, QWidget *parent = nullptr);

    ViewFieldListWidgetForQueryFilter *availableFields() const { return m_available; }
    SelectedFieldsPanel *selectedFields() const { return m_selected; }

private:
    ViewFieldListWidgetForQueryFilter *m_available;
    SelectedFieldsPanel *m_selected;
};

// The attribute sets of the object type of `context`: "<Empty>" (id -1) and the server's
// sets; hidden while the server offers none. It starts on the filter's set (the inspection
// set for a label naming "Asset Inspection"; "<Empty>" when not offered) and tells
// `onChosen` of each choice of another set.
class AttributesDropdown final : public QWidget {
    Q_OBJECT

public:
    AttributesDropdown(ViewEditorController *controller, std::string context, QString label,
                       std::function<void(const miravolt_api::AttributeSet &set)> onChosen,
                       QWidget *parent = nullptr);

    QComboBox *comboBox() const { return m_combo; }
    const miravolt_api::AttributeSet &selected() const { return m_selected; }
    bool isAssetInspectionDropdown() const;

private:
    QCoro::Task<void> load(std::string context);

    QPointer<ViewEditorController> m_controller;
    QString m_label;
    QComboBox *m_combo;
    std::vector<miravolt_api::AttributeSet> m_sets;
    miravolt_api::AttributeSet m_selected;
    std::function<void(const miravolt_api::AttributeSet &set)> m_onChosen;
};

} // namespace query
