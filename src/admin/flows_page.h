#pragma once

// The integration flows list: one entry for each integration the server's feature flags offer
// (flowEntries in flow_rules.h), each opening its configuration dialog. It has no app bar;
// the extension configuration form shows it in its "ConnectionFlows" field.

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QScrollArea;

namespace admin {

struct FlowEntry;

// One entry: its leading icon, the caption and a chevron, in the blue hover colour.
class FlowTile final : public QAbstractButton {
    Q_OBJECT
public:
    FlowTile(const FlowEntry &entry, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
};

class FlowsPage final : public QWidget {
    Q_OBJECT
public:
    explicit FlowsPage(QWidget *parent = nullptr);
    // Built from `entries` (the current session's when made without them).
    FlowsPage(const std::vector<FlowEntry> &entries, QWidget *parent = nullptr);

    std::vector<FlowTile *> tiles() const;
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    QScrollArea *m_scroll;
};

} // namespace admin
