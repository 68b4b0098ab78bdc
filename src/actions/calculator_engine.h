#pragma once

// An immediate-execution calculator: each operator key applies the pending operation to the
// number entered so far, as a pocket calculator does (2 + 3 × 4 = 20). It holds the display
// (the number being entered or the last result), the expression line above it and the value,
// which is what "=" would give now: after "12+3" the display shows 3 and the value is 15.
// Every change of the value is reported; a division by zero shows "Error" and reports no
// value, so neither an infinity nor a NaN ever leaves the calculator.
//
// Keys: the digits, "." (a second point in one number is ignored), "+", "-", "×", "÷", "="
// (again: repeats nothing, keeps the result), "±" (sign of the display), "%" (with a pending
// + or - the percentage of the first number, else the display divided by 100), "C" (all
// cleared, value 0) and "⌫" (the last digit entered; a result is not edited).

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace actions {

class CalculatorEngine final : public QObject {
    Q_OBJECT

public:
    enum class Key {
        digit0, digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9,
        point, add, subtract, multiply, divide, equals, sign, percent, clear, del
    };

    explicit CalculatorEngine(QObject *parent = nullptr);

    static Key digit(int d) { return Key(int(Key::digit0) + d); }
    static QString label(Key key);

    const QString &display() const { return m_display; }
    const QString &expression() const { return m_expression; }
    std::optional<double> value() const { return m_value; }

    void press(Key key);
    // Presses the key of each character of `keys` ("12+3=", with "*", "/", "s" for the sign,
    // "c" for clear and "<" for delete).
    void type(const QString &keys);
    // The display was tapped: reported to the display-tapped callback.
    void tapDisplay();

    // Called with each new value (none after a division by zero).
    std::function<void(std::optional<double>)> onValueChanged;
    std::function<void()> onDisplayTapped;

Q_SIGNALS:
    // The display, the expression or the value changed.
    void changed();

private:
    enum class Op { none, add, subtract, multiply, divide };

    void enterDigit(QChar c);
    void enterPoint();
    void enterOperator(Op op);
    void equals();
    void fail();
    void reset();
    double displayed() const;
    std::optional<double> pendingResult() const;
    void update();

    QString m_display = QStringLiteral("0");
    QString m_expression;
    std::optional<double> m_value;
    double m_first = 0;
    Op m_op = Op::none;
    // The next digit starts a new number (after an operator, "=" or an error).
    bool m_fresh = true;
    // The last key was an operator: another replaces it.
    bool m_afterOperator = false;
    bool m_error = false;
};

} // namespace actions
