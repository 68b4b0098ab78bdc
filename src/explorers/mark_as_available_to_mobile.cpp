/*
 * Shows a button that switches whether a filter is available to mobile. The widget starts hidden
 * and loads the filter; if one arrives, it builds the switch state and the button and shows
 * itself. A press sends the opposite value to the server, and the state's changed signal brings
 * the button's look up to date.
 */
#include "explorers/mark_as_available_to_mobile.h"

#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "lists/load_filter.h"
#include "shell/start_up.h"
#include "widgets/buttons/icon_button.h"

#include <QHBoxLayout>

namespace explorers {

MobileSwitchState::MobileSwitchState(std::int32_t filterId, bool available, QObject *parent)
    : QObject(parent), m_filterId(filterId), m_available(available)
{
}

QCoro::Task<void> MobileSwitchState::press()
{
    // A press during a running call is dropped, so two calls of one state cannot overlap.
    if (m_busy)
        co_return;
    // The object may be destroyed while the call is awaited; the pointer then reads null and no
    // member may be touched.
    QPointer<MobileSwitchState> self(this);
    m_busy = true;
    Q_EMIT changed();
    const bool next = !m_available;
    miravolt_api::MarkAsAvailableToMobileCommand command;
    command.set_filterid(m_filterId);
    command.set_isavailable(next);
    const auto result = co_await api::currentApiClient().call(
        [&command](const api::Api &api) { return api.view().markAsAvailableToMobile(command); });
    if (!self)
        co_return;
    m_busy = false;
    // The new value is kept only once the server accepts it; after a failure the old one stands.
    if (result.isSuccess())
        m_available = next;
    Q_EMIT changed();
}

MarkAsAvailableToMobile::MarkAsAvailableToMobile(const miravolt_api::ObjectKey &filterKey, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MarkAsAvailableToMobile"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    hide();
    // Runs on past the constructor, so m_state and m_button may be unset until loaded is emitted,
    // and stay so without a filter.
    shell::runDetached(load(filterKey.int32value()));
}

QCoro::Task<void> MarkAsAvailableToMobile::load(std::int32_t filterId)
{
    QPointer<MarkAsAvailableToMobile> self(this);
    const std::optional<miravolt_api::Filter> filter = co_await lists::loadFilter(filterId);
    if (!self)
        co_return;
    if (filter) {
        m_state = new MobileSwitchState(filterId, filter->isavailabletomobile(), this);
        MobileSwitchState *state = m_state;
        m_button = new widgets::TertiaryCommonButton(
            {.toolTip = QStringLiteral("Mobile view"), .icon = widgets::materialIcon(QStringLiteral("mobile_friendly")),
             .iconColor = QColor(0xFF, 0xBF, 0x00), .padding = 0},
            [state] { shell::runDetached(state->press()); }, this);
        m_button->setObjectName(QStringLiteral("mobileView"));
        layout()->addWidget(m_button);
        connect(m_state, &MobileSwitchState::changed, this, &MarkAsAvailableToMobile::refresh);
        // changed fires only on a press, so the first look has to be set by hand.
        refresh();
        show();
    }
    // Also emitted when no filter was found and the widget stays hidden.
    Q_EMIT loaded();
}

void MarkAsAvailableToMobile::refresh()
{
    const bool available = m_state->available();
    m_button->setGlyph(widgets::materialIcon(available ? QStringLiteral("mobile_friendly") : QStringLiteral("mobile_off")));
    // Grey and with the forbidden cursor when not available, yet still pressable.
    m_button->setIconColor(available ? QColor(0xFF, 0xBF, 0x00) : QColor(0x9E, 0x9E, 0x9E));
    m_button->setCursor(available ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}

} // namespace explorers

#include "moc_mark_as_available_to_mobile.cpp"
