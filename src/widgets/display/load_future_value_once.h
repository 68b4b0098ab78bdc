#pragma once

// Loads a future value once, when the widget is made (only a stale value is loaded again),
// hands the value to an optional callback and builds the content from the state it got. Later
// changes of the value reach the screen only when the widget is made again.

#include "meta/future/future_value.h"

#include <QCoroTask>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <utility>

namespace widgets {

template <typename T>
class LoadFutureValueOnce final : public QWidget {
public:
    using Builder = std::function<QWidget *(QWidget *parent, const meta::FutureValueStatePtr<T> &state)>;
    using OnValue = std::function<void(const T &value)>;

    LoadFutureValueOnce(meta::FutureValue<T> value, Builder builder, OnValue onValue = {}, QWidget *parent = nullptr)
        : QWidget(parent), m_value(std::move(value)), m_builder(std::move(builder)), m_onValue(std::move(onValue)),
          m_state(m_value.currentState())
    {
        setObjectName(QStringLiteral("loadFutureValueOnce"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        rebuild();
        load();
    }

    const meta::FutureValueStatePtr<T> &state() const { return m_state; }
    QWidget *content() const { return m_content; }

private:
    QCoro::Task<void> load()
    {
        QPointer<QWidget> self(this);
        if (m_value.stale()) {
            const meta::FutureValue<T> fresh = m_value.withMaxAge();
            meta::FutureValueStatePtr<T> next = co_await fresh.nextState();
            if (!self)
                co_return;
            m_state = std::move(next);
            rebuild();
        }
        if (m_state->value() && m_onValue)
            m_onValue(*m_state->value());
        rebuild();
    }

    void rebuild()
    {
        delete m_content;
        m_content = m_builder ? m_builder(this, m_state) : new QWidget(this);
        layout()->addWidget(m_content);
    }

    meta::FutureValue<T> m_value;
    Builder m_builder;
    OnValue m_onValue;
    meta::FutureValueStatePtr<T> m_state;
    QWidget *m_content = nullptr;
};

} // namespace widgets
