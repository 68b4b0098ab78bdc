/*
 * Turns key presses into a display, an expression line and a value, working from left to right
 * without precedence. press() is the one way in: the key changes the state, then update() works
 * out the value again and reports it if it differs. The number being entered lives as text in
 * m_display, while m_first and m_op hold the pending left side. m_fresh, m_afterOperator and
 * m_error decide how the next key is read, so a key handler has to leave them consistent.
 */
#include "actions/calculator_engine.h"

#include <QLocale>

#include <cmath>

namespace actions {

namespace {

// Up to 12 significant digits, no thousands separators, no trailing zeros.
QString formatted(double v)
{
    if (v == 0)
        v = 0; // no "-0"
    // From 1e12 up the 'g' format switches to an exponent: 1234567890123 becomes
    // "1.23456789012e+12", which displayed() can still read back, rounded.
    return QLocale::c().toString(v, 'g', 12);
}

constexpr int maximumDigits = 15;

} // namespace

CalculatorEngine::CalculatorEngine(QObject *parent) : QObject(parent) { }

QString CalculatorEngine::label(Key key)
{
    switch (key) {
    case Key::point: return QStringLiteral(".");
    case Key::add: return QStringLiteral("+");
    case Key::subtract: return QStringLiteral("-");
    case Key::multiply: return QStringLiteral("×");
    case Key::divide: return QStringLiteral("÷");
    case Key::equals: return QStringLiteral("=");
    case Key::sign: return QStringLiteral("±");
    case Key::percent: return QStringLiteral("%");
    case Key::clear: return QStringLiteral("C");
    case Key::del: return QStringLiteral("⌫");
    // Counts from digit0, so the ten digits must stay consecutive in Key.
    default: return QString::number(int(key) - int(Key::digit0));
    }
}

void CalculatorEngine::type(const QString &keys)
{
    for (const QChar c : keys) {
        if (c.isDigit())
            press(digit(c.digitValue()));
        else if (c == u'.')
            press(Key::point);
        else if (c == u'+')
            press(Key::add);
        else if (c == u'-')
            press(Key::subtract);
        else if (c == u'*' || c == QChar(0xD7))
            press(Key::multiply);
        else if (c == u'/' || c == QChar(0xF7))
            press(Key::divide);
        else if (c == u'=')
            press(Key::equals);
        else if (c == u's')
            press(Key::sign);
        else if (c == u'%')
            press(Key::percent);
        else if (c == u'c')
            press(Key::clear);
        else if (c == u'<')
            press(Key::del);
    }
}

void CalculatorEngine::tapDisplay()
{
    if (onDisplayTapped)
        onDisplayTapped();
}

void CalculatorEngine::reset()
{
    m_display = QStringLiteral("0");
    m_expression.clear();
    m_first = 0;
    m_op = Op::none;
    m_fresh = true;
    m_afterOperator = false;
    m_error = false;
}

void CalculatorEngine::press(Key key)
{
    // Compares positions in Key: the digits and the point come first, so they pass, while the keys
    // after them except C are dropped.
    if (m_error && key != Key::clear && int(key) > int(Key::point))
        return; // after an error only a new number or C
    const bool operatorKey = key == Key::add || key == Key::subtract || key == Key::multiply || key == Key::divide;
    if (!operatorKey)
        m_afterOperator = false;
    switch (key) {
    case Key::point: enterPoint(); break;
    case Key::add: enterOperator(Op::add); break;
    case Key::subtract: enterOperator(Op::subtract); break;
    case Key::multiply: enterOperator(Op::multiply); break;
    case Key::divide: enterOperator(Op::divide); break;
    case Key::equals: equals(); break;
    case Key::sign:
        // Edits the text. Zero is left without a sign, and m_fresh stays as it was: after a
        // result, the next digit still starts a new number.
        if (displayed() != 0)
            m_display = m_display.startsWith(u'-') ? m_display.mid(1) : QStringLiteral("-") + m_display;
        break;
    case Key::percent: {
        const double shown = displayed();
        // 200 + 10 % shows 20 and makes the value 220; 200 × 10 % shows 0.1 and makes it 20.
        const double percent = (m_op == Op::add || m_op == Op::subtract) ? m_first * shown / 100 : shown / 100;
        m_display = formatted(percent);
        m_fresh = true;
        break;
    }
    case Key::clear: reset(); break;
    case Key::del:
        if (!m_fresh) {
            m_display.chop(1);
            if (m_display.isEmpty() || m_display == QStringLiteral("-"))
                m_display = QStringLiteral("0");
        }
        break;
    default: enterDigit(label(key).at(0)); break;
    }
    update();
}

void CalculatorEngine::enterDigit(QChar c)
{
    if (m_fresh || m_error) {
        if (m_error)
            reset();
        m_display = QStringLiteral("0");
        m_fresh = false;
    }
    int digits = 0;
    for (const QChar d : m_display)
        digits += d.isDigit() ? 1 : 0;
    if (digits >= maximumDigits)
        return;
    // A lone zero is replaced, not extended. "-0" arises when ⌫ shortens "-0.5" twice; a 7 then
    // gives "-7".
    if (m_display == QStringLiteral("0"))
        m_display = c;
    else if (m_display == QStringLiteral("-0"))
        m_display = QStringLiteral("-") + c;
    else
        m_display += c;
}

void CalculatorEngine::enterPoint()
{
    if (m_fresh || m_error) {
        if (m_error)
            reset();
        m_display = QStringLiteral("0.");
        m_fresh = false;
        return;
    }
    if (!m_display.contains(u'.'))
        m_display += u'.';
}

void CalculatorEngine::enterOperator(Op op)
{
    // An operator right after another replaces it.
    if (!m_afterOperator) {
        // Settles the pending operation first: in 2 + 3 × 4 the × finds 5 and makes it the new
        // m_first. That keeps full precision, whereas the display is rounded to 12 digits.
        const std::optional<double> result = pendingResult();
        if (!result) {
            fail();
            return;
        }
        m_first = *result;
        m_display = formatted(m_first);
    }
    m_op = op;
    m_fresh = true;
    m_afterOperator = true;
    // Indexed by Op, so the order must match the enum.
    static const QString symbols[] = {QString(), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("×"),
                                      QStringLiteral("÷")};
    m_expression = formatted(m_first) + QStringLiteral(" ") + symbols[int(op)];
}

void CalculatorEngine::equals()
{
    if (m_op == Op::none)
        return;
    // After 5 + = the display still shows 5 and press() has cleared m_afterOperator, so the first
    // number also serves as the second: 10.
    const std::optional<double> result = pendingResult();
    if (!result) {
        fail();
        return;
    }
    m_expression += QStringLiteral(" ") + m_display + QStringLiteral(" =");
    m_display = formatted(*result);
    // With no operation pending, the next one starts from the rounded text: 1 ÷ 3 = × 3 gives
    // 0.999999999999, while 1 ÷ 3 × 3 gives 1.
    m_op = Op::none;
    m_fresh = true;
}

void CalculatorEngine::fail()
{
    m_display = QStringLiteral("Error");
    m_expression.clear();
    m_op = Op::none;
    m_error = true;
    m_fresh = true;
}

double CalculatorEngine::displayed() const
{
    return m_error ? 0 : m_display.toDouble();
}

std::optional<double> CalculatorEngine::pendingResult() const
{
    if (m_error)
        return std::nullopt;
    // No second number yet: the first stands.
    if (m_afterOperator)
        return m_first;
    const double second = displayed();
    double result = second;
    switch (m_op) {
    case Op::none: break;
    case Op::add: result = m_first + second; break;
    case Op::subtract: result = m_first - second; break;
    case Op::multiply: result = m_first * second; break;
    case Op::divide:
        if (second == 0)
            return std::nullopt;
        result = m_first / second;
        break;
    }
    // An overflow ends like a division by zero: no value, and the operator or "=" that asked for
    // it shows "Error".
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

void CalculatorEngine::update()
{
    // m_value starts empty, so the first key reports even a 0. reset() leaves m_value alone, which
    // lets the change made by C show up here.
    const std::optional<double> value = pendingResult();
    const bool valueChanged = value != m_value;
    m_value = value;
    if (valueChanged && onValueChanged)
        onValueChanged(m_value);
    Q_EMIT changed();
}

} // namespace actions

#include "moc_calculator_engine.cpp"
