#pragma once

// The developer page "Context Tool": the server's named contexts in a sortable table; a row
// opens its context as a list, asking first for the parameter object's id when it takes one.

#include "miravolt_software/api_v4/view.pb.h"

#include <QAbstractTableModel>
#include <QCoroTask>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTableView;

namespace pages {

// The table's own copy of the descriptors, its sort column and direction and its selected
// row. Sorting moves the rows in place.
class ContextDescriptorModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ContextDescriptorModel(std::vector<miravolt_api::ContextDescriptor> descriptors, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<miravolt_api::ContextDescriptor> &descriptors() const { return m_descriptors; }
    int sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_sortAscending; }
    // A header click: sorts by `column` with the flag the click gives.
    void headerClicked(int column);
    void sort(int column, bool ascending);
    // Selects the row's descriptor unless it is the selected one (compared as messages).
    void changeSelectedRow(int row);
    bool isRowSelected(int row) const;

Q_SIGNALS:
    void sortChanged();

private:
    std::vector<miravolt_api::ContextDescriptor> m_descriptors;
    int m_sortColumn = 1;
    bool m_sortAscending = true;
    std::optional<miravolt_api::ContextDescriptor> m_selected;
};

// "Context parameters": the parameter object's id and "SUBMIT".
class ContextParametersDialog final : public QDialog {
    Q_OBJECT

public:
    ContextParametersDialog(miravolt_api::ContextDescriptor descriptor, std::function<void(int id)> onSubmit,
                            QWidget *parent = nullptr);

    QLineEdit *idInput() const { return m_id; }
    QPushButton *submitButton() const { return m_submit; }
    void submit();

private:
    miravolt_api::ContextDescriptor m_descriptor;
    std::function<void(int id)> m_onSubmit;
    QLineEdit *m_id;
    QPushButton *m_submit;
};

class ContextToolPage final : public QWidget {
    Q_OBJECT

public:
    explicit ContextToolPage(QWidget *parent = nullptr);

    // Sends ListFindContexts again and shows its answer.
    void reload();
    // The table once the descriptors came, else null.
    QTableView *table() const { return m_table; }
    ContextDescriptorModel *model() const { return m_model; }
    // The failure's text while it is shown, else empty.
    QString failureText() const { return m_failureText; }
    bool waiting() const { return m_waiting; }
    // A row's tap: selects it and opens its context.
    void activateRow(int row);

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<void> load();
    void showBody(QWidget *body);
    void openContext(const miravolt_api::ContextDescriptor &descriptor);

    QWidget *m_body = nullptr;
    QTableView *m_table = nullptr;
    ContextDescriptorModel *m_model = nullptr;
    QString m_failureText;
    bool m_waiting = false;
    int m_generation = 0;
};

// Opens `descriptor`'s context as a list titled with its name (with the parameter key of
// `id` when it is 1 or more).
void showContext(QWidget *context, const miravolt_api::ContextDescriptor &descriptor, std::optional<int> id);

} // namespace pages
