#pragma once

#include "query/views/views_dependencies.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace query {

// The plain selector dialog: a search box over the rows, "Select" and "Cancel".
class SelectorDialog final : public QDialog {
    Q_OBJECT

public:
    SelectorDialog(SelectorDialogRequest request, QWidget *parent = nullptr);

    // The chosen row once accepted.
    std::optional<int> chosenRow() const;

private:
    void applySearch(const QString &text);
    void refreshSelectButton();

    SelectorDialogRequest m_request;
    QLineEdit *m_search;
    QListWidget *m_list;
    QPushButton *m_select;
};

// Opens the dialog without a nested event loop and answers once it closes.
QCoro::Task<std::optional<int>> showSelectorDialogDefault(QWidget *parent, SelectorDialogRequest request);

} // namespace query
