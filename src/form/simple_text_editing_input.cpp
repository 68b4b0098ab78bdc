#include "form/simple_text_editing_input.h"

#include "form/editor_binding.h"
#include "form/growing_text_display.h"
#include "form/growing_text_edit.h"
#include "form/text_editing_controller.h"
#include "form/theme_stand_in.h"
#include "widgets/theme/miravolt_theme.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace form {

namespace {

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void setPointSize14(QWidget *widget)
{
    QFont font = widget->font();
    font.setPixelSize(14);
    widget->setFont(font);
}

} // namespace

SimpleTextEditingInput::SimpleTextEditingInput(TextEditingController &controller, TextInputConfiguration configuration,
                                               Options options, QWidget *parent)
    : QWidget(parent), m_controller(controller),
      m_rules(std::move(configuration), options.obscure, options.singleLine), m_options(std::move(options))
{
    setObjectName(QStringLiteral("SimpleTextEditingInput"));
    build();
}

void SimpleTextEditingInput::setConfiguration(TextInputConfiguration configuration)
{
    m_rules = TextEditorRules(std::move(configuration), m_options.obscure, m_options.singleLine);
    build();
}

bool SimpleTextEditingInput::editorHasFocus() const { return m_editor && m_editor->hasFocus(); }

void SimpleTextEditingInput::build()
{
    if (QLayout *previous = layout()) {
        // The views of the previous configuration go, then their layout.
        setFocusProxy(nullptr);
        for (const QPointer<QWidget> &part : m_parts)
            delete part.data();
        m_parts.clear();
        delete previous;
    }
    m_editor = nullptr;
    m_display = nullptr;
    const TextInputConfiguration &configuration = m_rules.configuration();
    // The views are laid out in this widget itself: one widget fewer in every form row. The
    // length counter goes under the row; without one the row is the widget's only layout (a
    // form holds hundreds of text inputs, and each layout costs in making, laying out and
    // destroying it).
    const bool readOnly = m_rules.mode() == TextEditorRules::Mode::ReadOnly;
    const bool withCounter = !readOnly && m_rules.lengthVisible(true);
    QBoxLayout *column = nullptr;
    QHBoxLayout *row = nullptr;
    if (withCounter) {
        column = new QVBoxLayout(this);
        row = new QHBoxLayout;
        column->addLayout(row);
    } else {
        row = new QHBoxLayout(this);
        column = row;
    }
    column->setSpacing(0);
    row->setSpacing(0);

    if (readOnly) {
        column->setContentsMargins(m_options.padding.value_or(QMargins(8, 8, 8, 8)));
        if (configuration.prefixIcon) {
            row->addWidget(theme::iconLabel(*configuration.prefixIcon, widgets::MiravoltTheme::of(this).readOnlyFormFieldTextColor(), this));
            row->addSpacing(4);
        }
        auto *text = new QLabel(m_rules.readOnlyText(m_controller.text()), this);
        text->setObjectName(QStringLiteral("readOnlyText"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setTextColour(text, widgets::MiravoltTheme::of(this).readOnlyFormFieldTextColor());
        setPointSize14(text);
        row->addWidget(text, 1);
        if (configuration.suffix && !configuration.suffix->isEmpty()) {
            auto *suffix = new QLabel(*configuration.suffix, this);
            suffix->setObjectName(QStringLiteral("suffix"));
            suffix->setTextInteractionFlags(Qt::TextSelectableByMouse);
            setTextColour(suffix, widgets::MiravoltTheme::of(this).readOnlyFormFieldTextColor());
            setPointSize14(suffix);
            row->addWidget(suffix);
        }
        connect(&m_controller, &TextEditingController::changed, text,
                [this, text] { text->setText(m_rules.readOnlyText(m_controller.text())); });
        m_readOnlyText = text;
        m_editor = text;
        m_counter = nullptr;
        rememberParts();
        return;
    }

    column->setContentsMargins(m_options.padding.value_or(QMargins(3, 3, 3, 3)));
    const int inner = m_options.padding ? 0 : 8;
    if (configuration.prefixIcon) {
        QWidget *icon = theme::iconLabel(*configuration.prefixIcon, widgets::MiravoltTheme::of(this).focusedTextColor(), this);
        icon->setMaximumWidth(18);
        row->addSpacing(inner);
        row->addWidget(icon);
    }
    if (m_rules.mode() == TextEditorRules::Mode::SingleLine) {
        auto *line = new QLineEdit(this);
        line->setFrame(false);
        line->setTextMargins(inner, inner, inner, inner);
        if (m_rules.obscure())
            line->setEchoMode(QLineEdit::Password);
        line->setPlaceholderText(m_options.hintText);
        new EditorBinding(m_controller, line, [this](const EditedText &edited) { edit(edited); });
        m_editor = line;
        setUpEditor(line);
        row->addWidget(line, 1);
    } else if (m_options.deferEditor && !QAccessible::isActive() &&
               GrowingTextDisplay::canShow(m_controller.value(), m_rules.maximumLines())) {
        // The editor is made when first needed; until then the input shows its text painted.
        auto *display = new GrowingTextDisplay(m_controller, [this] { return makeGrowingEditor(true); }, this);
        display->setLineRange(m_rules.minimumLines(), m_rules.maximumLines());
        display->setInnerMargins(QMargins(inner, inner, inner, inner));
        display->setPlaceholderText(m_options.hintText);
        setLook(display);
        connect(display, &GrowingTextDisplay::editorMade, this, [this](QWidget *editor) {
            m_parts.emplace_back(editor);
            setFocusProxy(editor);
        });
        m_display = display;
        row->addWidget(display, 1);
    } else {
        row->addWidget(makeGrowingEditor(false), 1);
    }
    if (configuration.suffix && !configuration.suffix->isEmpty()) {
        auto *suffix = new QLabel(*configuration.suffix, this);
        suffix->setObjectName(QStringLiteral("suffix"));
        row->addWidget(suffix);
    }
    // The counter shows only for a field with a length limit (and only while it has the focus).
    m_counter = nullptr;
    if (withCounter) {
        m_counter = new QLabel(this);
        m_counter->setObjectName(QStringLiteral("counter"));
        m_counter->setAlignment(Qt::AlignRight);
        column->addWidget(m_counter);
        connect(&m_controller, &TextEditingController::changed, m_counter, [this] { refreshFocusRules(); });
    }
    setFocusProxy(m_display ? static_cast<QWidget *>(m_display.data()) : m_editor.data());
    refreshFocusRules();
    rememberParts();
}

GrowingTextEdit *SimpleTextEditingInput::makeGrowingEditor(bool late)
{
    const int inner = m_options.padding ? 0 : 8;
    // An editor made after the input is built whole before it joins the input, so that
    // whoever watches the input's children (the field frame's long press) finds its parts
    // set up as in one made with the input.
    auto *edit = new GrowingTextEdit(late ? nullptr : this);
    edit->setLineRange(m_rules.minimumLines(), m_rules.maximumLines());
    edit->setInnerMargins(QMargins(inner, inner, inner, inner));
    edit->setPlaceholderText(m_options.hintText);
    if (late)
        edit->setParent(this);
    new EditorBinding(m_controller, edit, [this](const EditedText &edited) { this->edit(edited); });
    m_editor = edit;
    setUpEditor(edit);
    return edit;
}

void SimpleTextEditingInput::setLook(QWidget *view) const
{
    setPointSize14(view);
    // The frame and background of the row show through the borderless editor.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    view->setPalette(palette);
    if (m_rules.unknownType())
        setTextColour(view, QColor::fromRgba(theme::errorTextColor));
}

void SimpleTextEditingInput::setUpEditor(QWidget *editor)
{
    editor->setObjectName(QStringLiteral("editor"));
    setLook(editor);
    editor->installEventFilter(this);
}

QWidget *SimpleTextEditingInput::editor() const
{
    if (!m_editor && m_display)
        m_display->editor();
    return m_editor;
}

void SimpleTextEditingInput::rememberParts()
{
    for (QWidget *part : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        m_parts.emplace_back(part);
}

void SimpleTextEditingInput::edit(const EditedText &edited)
{
    m_controller.setValue(applyFormatters(m_rules.formatters(editorHasFocus()), m_controller.value(), edited));
}

void SimpleTextEditingInput::refreshFocusRules()
{
    if (!m_counter)
        return;
    const bool focused = editorHasFocus();
    m_counter->setText(m_rules.counterText(m_controller.text(), focused));
    m_counter->setVisible(m_rules.lengthVisible(focused));
}

bool SimpleTextEditingInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        refreshFocusRules();
        Q_EMIT focusChanged(event->type() == QEvent::FocusIn);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace form

#include "moc_simple_text_editing_input.cpp"
