#pragma once

// The switch that shows whether a saved view is offered to the mobile app and flips that on
// the server. `MobileSwitchState` is its rule (widget-free): a press while a toggle runs does
// nothing; a failed toggle keeps the old flag. `MarkAsAvailableToMobile` loads the filter
// once (lists::loadFilter) and stays hidden while there is none.

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace widgets {
class TertiaryCommonButton;
}

namespace explorers {

class MobileSwitchState final : public QObject {
    Q_OBJECT
public:
    MobileSwitchState(std::int32_t filterId, bool available, QObject *parent = nullptr);
    bool available() const { return m_available; }
    bool busy() const { return m_busy; }
    // Sends MarkAsAvailableToMobile with the negated flag, unless busy.
    QCoro::Task<void> press();

Q_SIGNALS:
    void changed();

private:
    std::int32_t m_filterId;
    bool m_available;
    bool m_busy = false;
};

class MarkAsAvailableToMobile final : public QWidget {
    Q_OBJECT
public:
    explicit MarkAsAvailableToMobile(const miravolt_api::ObjectKey &filterKey, QWidget *parent = nullptr);
    // Null until the filter is loaded.
    widgets::TertiaryCommonButton *button() const { return m_button; }
    MobileSwitchState *state() const { return m_state; }

Q_SIGNALS:
    // The filter's load ended (with or without a filter).
    void loaded();

private:
    QCoro::Task<void> load(std::int32_t filterId);
    void refresh();

    MobileSwitchState *m_state = nullptr;
    widgets::TertiaryCommonButton *m_button = nullptr;
};

} // namespace explorers
