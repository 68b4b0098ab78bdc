#pragma once

// "Device Connections": the connections that applications hold through API tokens, with the
// time each has left, a delete button on the hovered and the selected row, and "+" to make a
// new token. What it shows comes from device_connections_rules.h.

#include <QWidget>

#include <memory>

namespace lists::datatable {
class CustomDataTable;
}

namespace admin {

class DeviceConnectionsState;

class DeviceConnectionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit DeviceConnectionsPage(QWidget *parent = nullptr);
    ~DeviceConnectionsPage() override;

    DeviceConnectionsState &state() { return *m_state; }
    // The table while connections are listed; null while a status message shows.
    lists::datatable::CustomDataTable *table() const;
    // The status message shown instead of the table; empty while the table shows.
    QString statusText() const;
    // The text of a cell of the shown rows ("Time Remaining", "Device", "Name", "Database",
    // "Application").
    QString cellText(int row, int column) const;
    QColor cellColor(int row, int column) const;
    // "+": the token page, then the list's next state.
    void addDeviceConnection();
    // The delete button of a shown row.
    void deletePressed(int row);

private:
    class Body;

    DeviceConnectionsState *m_state;
    Body *m_body = nullptr;
};

} // namespace admin
