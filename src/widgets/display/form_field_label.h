#pragma once

// The label of a form field with its required mark and help text, and the card that holds a
// label above an input.

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace widgets {

// The text of a label: empty for a text of one blank, else the text and " *" when required.
QString formFieldLabelText(const QString &text, bool required);

// How a label shows its help text.
enum class HelpTextPlacement { None, UnderLabel, Icon };
HelpTextPlacement helpTextPlacement(const std::optional<QString> &helpText, bool showHelpTextSetting);

// The help icon: a tap shows the help text in the formatted text dialog.
class HelpTooltip final : public QWidget {
    Q_OBJECT
public:
    explicit HelpTooltip(QString helpText, QWidget *parent = nullptr);
    const QString &helpText() const { return m_helpText; }

private:
    QString m_helpText;
};

class FormFieldItemLabel final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool required = false;
        std::optional<QString> helpText;
        std::optional<QColor> color;
        // Owned by the label once given; left out (and deleted) in the compact view.
        QWidget *actionBar = nullptr;
        std::optional<QString> toolTip;
    };

    // Reads the compact-view and help-text settings once, when made.
    FormFieldItemLabel(const QString &text, Options options, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    // The help text under the label; null unless it is shown there.
    QLabel *helpLabel() const { return m_helpLabel; }
    HelpTooltip *helpTooltip() const { return m_helpTooltip; }
    QWidget *actionBar() const { return m_actionBar; }

private:
    QLabel *m_label = nullptr;
    QLabel *m_helpLabel = nullptr;
    HelpTooltip *m_helpTooltip = nullptr;
    QWidget *m_actionBar = nullptr;
};

// A card (elevation 1, 5 pixels below) with the label above the input.
class FormFieldItem final : public QWidget {
    Q_OBJECT
public:
    FormFieldItem(QWidget *label, QWidget *input, QWidget *parent = nullptr);
};

// A label of the text, not required.
FormFieldItemLabel *formCustomFieldLabel(const QString &text, QWidget *parent = nullptr);

} // namespace widgets
