/*
 * Holds the process-wide layout values in function-local statics, created on first use, and
 * signals only real changes.
 */
#include "widgets/observable_values.h"

namespace widgets {

void ObservableFlag::set(bool value)
{
    if (m_value == value)
        return;
    // Stored before the signal, so a listener that calls value() reads the new one.
    m_value = value;
    Q_EMIT changed(value);
}

void DeviceWidthValue::set(DeviceWidth value)
{
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT changed(value);
}

ObservableFlag &newBrandThemeActive()
{
    static ObservableFlag flag(false);
    return flag;
}

ObservableFlag &workstationMode()
{
    static ObservableFlag flag(false);
    return flag;
}

DeviceWidthValue &deviceWidth()
{
    static DeviceWidthValue value;
    return value;
}

// The old values are read in the initializers, before the body overwrites them.
ScopedLayoutState::ScopedLayoutState(bool newBrand, bool workstation, DeviceWidth width)
    : m_newBrand(newBrandThemeActive().value()), m_workstation(workstationMode().value()),
      m_width(deviceWidth().value())
{
    newBrandThemeActive().set(newBrand);
    workstationMode().set(workstation);
    deviceWidth().set(width);
}

// Listeners hear of the return only where the value differs.
ScopedLayoutState::~ScopedLayoutState()
{
    newBrandThemeActive().set(m_newBrand);
    workstationMode().set(m_workstation);
    deviceWidth().set(m_width);
}

} // namespace widgets

#include "moc_observable_values.cpp"
