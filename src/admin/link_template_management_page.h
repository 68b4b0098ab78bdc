#pragma once

// The administration page of link templates: "Link Templates" over the table of every
// template (seven columns, a delete button on the hovered row, "New Link Template" in the
// last row), the veil while a delete runs and the spinner of a reload. A tap on a text cell
// opens the template in the form; the page reloads when the form's route returns. What it
// shows comes from LinkTemplateManagementState and the rules in link_template_rules.h.

#include "admin/link_template_management_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;

namespace lists::datatable {
class CustomDataTable;
}

namespace widgets {
class ProgressCircle;
}

namespace admin {

class LinkTemplateVeil;

class CustomHyperlinkTemplateManagementPage final : public QWidget {
    Q_OBJECT
public:
    explicit CustomHyperlinkTemplateManagementPage(QWidget *parent = nullptr);

    LinkTemplateManagementState &state() { return *m_state; }
    lists::datatable::CustomDataTable *table() const { return m_table; }
    LinkTemplateVeil *veil() const { return m_veil; }
    // The refresh indicator's spinner, shown while a reload runs.
    QWidget *spinner() const;
    // The text a text cell shows (cut to 300 pixels with an ellipsis when long).
    QString shownCellText(int item, int column) const;

    // Opens the form on a copy of `row` (a new template
    // without one) and reloads when the route returns.
    QCoro::Task<void> navigateToLinkTemplateForm(std::optional<LinkTemplate> row);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stateChanged();
    void rebuildTable();
    void cellTapped(int row, int column);
    void newTemplatePressed();
    void deletePressed(int item, QPointer<QWidget> scope);
    QWidget *newTemplateButton(QWidget *parent);
    QWidget *deleteButton(int item, QWidget *parent);

    LinkTemplateManagementState *m_state;
    QWidget *m_body = nullptr;
    lists::datatable::CustomDataTable *m_table = nullptr;
    LinkTemplateVeil *m_veil = nullptr;
    widgets::ProgressCircle *m_spinner = nullptr;
    std::vector<LinkTemplate> m_shown;
    bool m_everShown = false;
    std::optional<int> m_pullStart;
};

} // namespace admin
