#pragma once

// The calculator of a number field: CalculatorView, a grid of keys under the display and the
// expression line over a CalculatorEngine, and CalculatorDialog, the view with "Cancel" and
// "Ok". "Ok" is enabled once the calculator has reported a value and hands the last value
// reported to the dialog's callback; any other close calls nothing.

#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QAbstractButton;
class QLabel;

namespace widgets {
class ButtonsBar;
} // namespace widgets

namespace actions {

class CalculatorEngine;

class CalculatorView final : public QWidget {
    Q_OBJECT

public:
    explicit CalculatorView(CalculatorEngine *engine, QWidget *parent = nullptr);

    QLabel *display() const { return m_display; }
    QLabel *expression() const { return m_expression; }
    // The key button of a key (CalculatorEngine::Key as int).
    QAbstractButton *key(int key) const;
    // Shows the engine's display and expression as they are now.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CalculatorEngine *m_engine;
    QLabel *m_display = nullptr;
    QLabel *m_expression = nullptr;
    std::map<int, QAbstractButton *> m_keys;
};

class CalculatorDialog final : public QWidget {
    Q_OBJECT

public:
    static constexpr int contentWidth = 350;
    static constexpr int calculatorHeight = 500;

    // `onValue` is called with the value on "Ok"; `onClose` after "Ok" and after "Cancel".
    CalculatorDialog(std::function<void(double)> onValue, std::function<void()> onClose, QWidget *parent = nullptr);

    CalculatorEngine *engine() const { return m_engine; }
    CalculatorView *calculator() const { return m_view; }
    widgets::ButtonsBar *buttonBar() const { return m_bar; }
    const std::optional<double> &lastValue() const { return m_lastValue; }
    // How often the dialog was built again after a change (tests).
    int rebuilds() const { return m_rebuilds; }

private:
    void rebuild();
    void buildButtons();

    CalculatorEngine *m_engine;
    CalculatorView *m_view = nullptr;
    widgets::ButtonsBar *m_bar = nullptr;
    std::function<void(double)> m_onValue;
    std::function<void()> m_onClose;
    std::optional<double> m_lastValue;
    int m_rebuilds = 0;
};

} // namespace actions
