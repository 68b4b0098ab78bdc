#pragma once

// "ZIRE+ Connector": the asset view to export ("Asset Views", chosen in "Select View"), the
// grid that maps six ZIRE+ columns to the view's columns or the priority parameters, and
// "Export to ZIRE+" with "Refresh". The rules live in asset_planning_connector.h.

#include <QCoroTask>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QTableWidget;
class QVBoxLayout;

namespace admin::asset_planning {

class ConnectorState;

class AssetPlanningConnectorPage final : public QWidget {
    Q_OBJECT
public:
    explicit AssetPlanningConnectorPage(QWidget *parent = nullptr);

    ConnectorState &state() { return *m_state; }
    QLineEdit *viewField() const { return m_viewField; }
    // The mapping grid; null until a view is chosen or while its data loads.
    QTableWidget *grid() const { return m_grid; }
    QAbstractButton *exportButton() const { return m_export; }
    QAbstractButton *refreshButton() const { return m_refresh; }

    // A tap on "Asset Views": the selector "Select View", then the chosen view's data.
    QCoro::Task<void> chooseView();
    // "Export to ZIRE+".
    QCoro::Task<void> exportToZirePlus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void rebuildGrid();

    ConnectorState *m_state;
    QLineEdit *m_viewField = nullptr;
    QVBoxLayout *m_content = nullptr;
    QWidget *m_spinner = nullptr;
    QTableWidget *m_grid = nullptr;
    QWidget *m_buttons = nullptr;
    QAbstractButton *m_export = nullptr;
    QAbstractButton *m_refresh = nullptr;
    int m_shownGeneration = -1;
};

// The list of the selector "Select View": the saved asset views with a tick on the chosen one.
QWidget *assetViewsList(std::function<void(QVariant)> select, QWidget *parent);

} // namespace admin::asset_planning
