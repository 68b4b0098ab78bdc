#pragma once

#include "form/text_editing_controller.h"

#include "meta/results/failure.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace form {

// A date relative to today as a find condition keeps it: "today", optionally followed by
// "+" or "-" and a whole number of days, blanks allowed around the sign, in any case.
struct TodayCalculation {
    enum class Outcome { Ignored, Accepted, Invalid };
    struct Result {
        Outcome outcome;
        // The trimmed text.
        QString text;
    };

    static bool matches(const QString &text);
    // What the input does with `text` when it loses focus.
    static Result validate(const QString &text);
    // The error shown for a text that is no relative date, in a warning common dialog
    // (widgets::displayCommonDialog) with the button "OK": its title and its failure.
    static QString errorTitle();
    static meta::FailurePtr errorResult();
};

class SimpleTextEditingInput;

// The text input of a relative date: reports a valid text when it loses focus, shows the
// error in the common dialog for another, and tells `onFilterEdited` of every change.
class TodayCalculationInput final : public QWidget {
    Q_OBJECT
public:
    TodayCalculationInput(const QString &text, std::function<void(const QString &)> onChanged,
                          std::function<void()> onFilterEdited = {}, QWidget *parent = nullptr);

    TextEditingController &controller() { return m_controller; }
    SimpleTextEditingInput *editor() const { return m_editor; }

private:
    void focusLost();

    TextEditingController m_controller;
    std::function<void(const QString &)> m_onChanged;
    SimpleTextEditingInput *m_editor;
};

} // namespace form
