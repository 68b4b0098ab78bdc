/*
 * Wraps a SimpleTextEditingInput around a controller held by the widget itself, so a caller hands
 * over a start text and a callback and needs no controller of its own.
 */
#include "form/simple_text_input.h"

#include "form/simple_text_editing_input.h"

#include <QVBoxLayout>

namespace form {

SimpleTextInput::SimpleTextInput(const QString &initialText, std::function<void(const QString &)> onChanged,
                                 TextInputConfiguration configuration, QMargins padding, QWidget *parent)
    : QWidget(parent), m_controller(initialText)
{
    setObjectName(QStringLiteral("SimpleTextInput"));
    // An empty callback is allowed and skipped at each change.
    connect(&m_controller, &TextEditingController::changed, this,
            [this, onChanged = std::move(onChanged)] {
                if (onChanged)
                    onChanged(m_controller.text());
            });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editor = new SimpleTextEditingInput(m_controller, std::move(configuration),
                                          SimpleTextEditingInput::Options{.padding = padding}, this);
    layout->addWidget(m_editor);
    // Focus given to this wrapper goes on to the inner input, which can pass it on to its own
    // editor.
    setFocusProxy(m_editor);
}

} // namespace form

#include "moc_simple_text_input.cpp"
