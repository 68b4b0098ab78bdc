/*
 * Shows content that a builder makes from m_state, and swaps it whole in rebuild() when that state
 * or the refreshing flag changes. The constructor shows the current state at once and books the
 * first refresh() for after the frame; pulls, store changes, load starts and connection changes
 * can lead to the same refresh(). m_refreshing holds back those later triggers while a reload
 * runs, and decides whether the spinner shows.
 */
#pragma once

// A pull-to-refresh frame around content built from a future value: it reloads the value
// (ignoring the cache) after its first frame, on a pull, when the value starts loading
// elsewhere and when the API host's connection is lost (or comes back while nothing could be
// shown), and shows a status text while nothing can be shown.

#include "widgets/display/listener_widgets.h"
#include "widgets/display/progress_circle.h"
#include "widgets/display/refresh_status.h"
#include "widgets/theme/miravolt_theme.h"

#include "api/network/network_status.h"
#include "meta/future/future_value.h"
#include "meta/future/future_value_loads.h"
#include "meta/future/future_value_store.h"

#include <QCoroTask>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <utility>

namespace widgets {

template <typename T>
class FutureValueRefreshIndicator final : public QWidget {
public:
    using Builder = std::function<QWidget *(QWidget *parent, const meta::FutureValueStatePtr<T> &state)>;

    FutureValueRefreshIndicator(meta::FutureValue<T> value, Builder builder, QWidget *parent = nullptr)
        : QWidget(parent), m_value(std::move(value)), m_builder(std::move(builder)), m_state(m_value.currentState())
    {
        setObjectName(QStringLiteral("futureValueRefreshIndicator"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QObject::connect(&api::networkStatus(), &api::NetworkStatus::connectionChanged, this,
                         [this](bool connected) { onConnected(connected); });
        QObject::connect(&meta::FutureValueStore::instance(), &meta::StoreBase::changed, this, [this] { onUpdate(); });
        QObject::connect(&meta::futureValueLoads(), &meta::FutureValueLoads::started, this,
                         [this](const std::string &key) {
                             if (key == m_value.key())
                                 onUpdate();
                         });
        m_spinner = new ProgressCircle(spinnerSize, 2.5, MiravoltTheme::of(this).theme().colorScheme.primary, this);
        m_spinner->setObjectName(QStringLiteral("refreshSpinner"));
        m_spinner->hide();
        // Uses the layout and m_spinner, so both are made before this.
        rebuild();
        m_middleware.call(this, [this] { refresh(); });
    }

    const meta::FutureValueStatePtr<T> &state() const { return m_state; }
    bool refreshing() const { return m_refreshing; }
    QWidget *content() const { return m_content; }
    // The turning circle shown over the content while a refresh runs.
    QWidget *spinner() const { return m_spinner; }
    int refreshes() const { return m_refreshes; }

    // What a pull does: reloads unless a refresh runs.
    void pull()
    {
        if (!m_refreshing)
            refresh();
    }

    // Nothing to show: no result yet, or the service was unavailable.
    static bool unavailable(const meta::FutureValueState<T> &state)
    {
        return !state.result() || meta::serviceUnavailable(*state.result());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        placeSpinner();
    }
    void mousePressEvent(QMouseEvent *event) override { m_pressY = int(event->position().y()); }
    // A pull is judged at release alone, by the distance down from the press: pressed at y 40 and
    // released at y 30 gives -10, as moving up counts negative.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (int(event->position().y()) - m_pressY >= pullDistance)
            pull();
    }

private:
    // A coroutine that runs up to co_await at once and finishes when the value arrives.
    // m_refreshing is set before rebuild() so that the spinner shows, and before the load starts,
    // so that an update reporting this load finds it set and starts no other.
    QCoro::Task<void> refresh()
    {
        QPointer<QWidget> self(this);
        m_refreshing = true;
        ++m_refreshes;
        rebuild();
        const meta::FutureValue<T> fresh = m_value.withMaxAge();
        meta::FutureValueStatePtr<T> next = co_await fresh.nextState();
        // The widget may be deleted while the load runs. self is then null, and touching a member
        // would use freed memory.
        if (!self)
            co_return;
        m_state = std::move(next);
        m_refreshing = false;
        rebuild();
    }

    // The store's signal is taken without a key, so changes to other values come here too;
    // comparing sequence number and status drops them without a rebuild.
    void onUpdate()
    {
        meta::FutureValueStatePtr<T> current = m_value.currentState();
        if (current->sequenceNumber() == m_state->sequenceNumber() && current->status() == m_state->status())
            return;
        m_state = std::move(current);
        rebuild();
        if (!m_refreshing && m_state->status() == meta::FutureValueStatus::loading)
            refresh();
    }

    void onConnected(bool connected)
    {
        if (connected && !unavailable(*m_state))
            return;
        if (!m_refreshing)
            refresh();
    }

    // The spinner is outside the layout, so its place is worked out by hand: at width 300 it
    // starts at x (300 - 28) / 2 = 136.
    void placeSpinner()
    {
        m_spinner->setGeometry((width() - spinnerSize) / 2, spinnerTop, spinnerSize, spinnerSize);
    }

    // Deleting the old content also takes it out of the layout. The builder also gets an
    // unavailable state if that still has a value; the empty list and the status message are for a
    // state without one.
    void rebuild()
    {
        delete m_content;
        if (!unavailable(*m_state) || m_state->hasValue())
            m_content = m_builder ? m_builder(this, m_state) : new QWidget(this);
        else if (m_refreshing)
            m_content = emptyRefreshList(this);
        else
            m_content = refreshStatusMessage(apiHostConnected() ? pullDownToRefresh : serviceUnreachable, this);
        layout()->addWidget(m_content);
        m_spinner->setVisible(m_refreshing);
        placeSpinner();
        // A new child is stacked above its older siblings, so the spinner must be raised after the
        // content is added.
        m_spinner->raise();
    }

    static constexpr int spinnerSize = 28;
    static constexpr int spinnerTop = 16;

    // Must stay declared before m_state, which is initialised from it.
    meta::FutureValue<T> m_value;
    Builder m_builder;
    meta::FutureValueStatePtr<T> m_state;
    OnWidgetBuiltMiddleware m_middleware;
    QWidget *m_content = nullptr;
    ProgressCircle *m_spinner = nullptr;
    bool m_refreshing = false;
    int m_refreshes = 0;
    int m_pressY = 0;
};

} // namespace widgets
