#pragma once

// The client-wide observable values the widgets read: the brand flag, the workstation flag
// and the device width class. Each keeps one value and tells its listeners when it changes.

#include <QObject>

namespace widgets {

// One process-wide boolean with a changed signal; setting the value it holds tells no one.
class ObservableFlag final : public QObject {
    Q_OBJECT
public:
    explicit ObservableFlag(bool initial = false) : m_value(initial) {}

    bool value() const { return m_value; }
    void set(bool value);

Q_SIGNALS:
    void changed(bool value);

private:
    bool m_value;
};

// The width class of the device scaffold.
enum class DeviceWidth { Unknown, Narrow, Wide };

class DeviceWidthValue final : public QObject {
    Q_OBJECT
public:
    DeviceWidth value() const { return m_value; }
    void set(DeviceWidth value);

Q_SIGNALS:
    void changed(widgets::DeviceWidth value);

private:
    DeviceWidth m_value = DeviceWidth::Narrow;
};

// True while the new brand palette is in force; false at start. The application root copies
// the brand setting into it and reinstalls the theme.
ObservableFlag &newBrandThemeActive();

// True while the workstation layout (desktop tabs) is active; false at start. The device
// scaffold writes it.
ObservableFlag &workstationMode();

// The shared width class, Narrow at start. The device scaffold writes it.
DeviceWidthValue &deviceWidth();

// Sets the three values for the lifetime of the object and puts the previous ones back
// (tests).
class ScopedLayoutState {
public:
    explicit ScopedLayoutState(bool newBrand, bool workstation = false, DeviceWidth width = DeviceWidth::Narrow);
    ~ScopedLayoutState();
    ScopedLayoutState(const ScopedLayoutState &) = delete;
    ScopedLayoutState &operator=(const ScopedLayoutState &) = delete;

private:
    bool m_newBrand;
    bool m_workstation;
    DeviceWidth m_width;
};

} // namespace widgets
