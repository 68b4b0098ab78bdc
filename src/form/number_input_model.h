#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace form {

// The rules of the whole-number stepper: the owner holds the (zero-based) number; the
// stepper shows it plus one and reports every step and edit.
class NumberInputModel {
public:
    struct Callbacks {
        std::function<void()> onIncrement;
        // False: the down arrow; true: the text was emptied.
        std::function<void(bool emptied)> onDecrement;
        // The typed number, as typed (one-based).
        std::function<void(int)> onChanged;
    };

    // -1: no number, an empty box.
    NumberInputModel(int number, bool readOnly, Callbacks callbacks)
        : m_number(number), m_readOnly(readOnly), m_callbacks(std::move(callbacks))
    {
    }

    QString shownText() const { return m_number == -1 ? QString() : QString::number(m_number + 1); }
    bool readOnly() const { return m_readOnly; }
    bool arrowsEnabled() const { return !m_readOnly; }

    void textChanged(const QString &text) const;
    void up() const;
    void down() const;

    // An optional sign and decimal digits, surrounding white space ignored.
    static std::optional<int> parseInteger(const QString &text);

private:
    int m_number;
    bool m_readOnly;
    Callbacks m_callbacks;
};

} // namespace form
