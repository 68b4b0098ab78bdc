#pragma once

// The width state every drawer view follows: whether the desktop drawer is collapsed to its
// icon strip, and its width. Both live for the run and are never saved, so every run starts
// expanded at 404 pixels. The record task list reads the width too.

#include "widgets/observable_values.h"

#include <QObject>

namespace widgets {

// One process-wide real value with a changed signal.
class ObservableReal final : public QObject {
    Q_OBJECT
public:
    explicit ObservableReal(double initial = 0) : m_value(initial) {}

    double value() const { return m_value; }
    void set(double value);

Q_SIGNALS:
    void changed(double value);

private:
    double m_value;
};

inline constexpr double expandedMenuWidth = 404.0;
inline constexpr double collapsedMenuWidth = 55.0;
inline constexpr double minimumMenuWidth = 230.0;
inline constexpr double maximumMenuWidth = 700.0;

ObservableFlag &isMenuCollapsed();
ObservableReal &menuListWidth();

// Collapsing sets 55 and true; expanding 404 and false (never a width dragged before).
void collapseMenu();
void expandMenu();

// The width after a horizontal drag of `delta` on the resize handle: clamped to 230..700; a
// drawer narrower than 230 is not resized.
double resizedMenuWidth(double width, double delta);

} // namespace widgets
