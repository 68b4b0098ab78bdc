#pragma once

// The client-wide width class and the workstation latch. The device scaffold (src/shell) is
// their only writer; the theme and many views read them.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace widgets {

enum class DeviceWidth { Unknown, Narrow, Wide };

// "DeviceWidth.Unknown", "DeviceWidth.Narrow", "DeviceWidth.Wide".
inline QString toString(DeviceWidth width)
{
    switch (width) {
    case DeviceWidth::Unknown:
        return QStringLiteral("DeviceWidth.Unknown");
    case DeviceWidth::Narrow:
        return QStringLiteral("DeviceWidth.Narrow");
    case DeviceWidth::Wide:
        return QStringLiteral("DeviceWidth.Wide");
    }
    return {};
}

// A value whose listeners hear of every change, each for the life of its context object.
template <typename T>
class ObservableValue {
public:
    explicit ObservableValue(T initial) : m_value(std::move(initial)) {}

    const T &value() const { return m_value; }
    void set(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        auto listeners = m_listeners;
        for (auto &[context, listener] : listeners) {
            if (context)
                listener();
        }
        std::erase_if(m_listeners, [](const auto &entry) { return !entry.first; });
    }
    void listen(const QObject *context, std::function<void()> listener)
    {
        m_listeners.emplace_back(QPointer<const QObject>(context), std::move(listener));
    }

private:
    T m_value;
    std::vector<std::pair<QPointer<const QObject>, std::function<void()>>> m_listeners;
};

// The shared width class, initially Narrow.
inline ObservableValue<DeviceWidth> &deviceWidth()
{
    static ObservableValue<DeviceWidth> value(DeviceWidth::Narrow);
    return value;
}

// Workstation mode: switched on by the first wide scaffold, then on for the rest of the run.
inline ObservableValue<bool> &workstationMode()
{
    static ObservableValue<bool> value(false);
    return value;
}

// Puts both values back to their start (tests).
inline void resetDeviceWidthForTests()
{
    deviceWidth().set(DeviceWidth::Narrow);
    workstationMode().set(false);
}

} // namespace widgets
