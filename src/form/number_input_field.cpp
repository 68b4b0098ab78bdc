/*
 * Lays out the stepper and wires its widgets to m_model, which decides what reaches the owner's
 * callbacks. Typed text goes from the cell to textChanged and arrow clicks go to up and down.
 * Nothing here writes back into the box: its text is read from the model once, while the box is
 * being built.
 */
#include "form/number_input_field.h"

#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "form/theme_stand_in.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace form {

NumberInputField::NumberInputField(NumberInputModel::Callbacks callbacks, int number, bool readOnly, QWidget *parent)
    : QWidget(parent), m_model(number, readOnly, std::move(callbacks))
{
    setObjectName(QStringLiteral("NumberInputField"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->setAlignment(Qt::AlignCenter);

    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("numberBox"));
    box->setFixedSize(50, 25);
    // The object name in the selector ties the border to this box, so other frames nested in it
    // don't draw one from this sheet.
    box->setStyleSheet(QStringLiteral("QFrame#numberBox { border: 1px solid %1; border-radius: 5px; }")
                           .arg(QColor::fromRgba(theme::grey500).name()));
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    TextFieldCellOptions options;
    options.isCenterAlign = true;
    options.isReadOnly = readOnly;
    options.maxLines = 1;
    options.useTabularFigure = true;
    options.textCellAndFontWeight = TextCellIndentAndFontWeight{};
    // m_model was built in the initialiser list, so shownText() can be read here: number 4 starts
    // as "5", -1 as an empty box.
    m_cell = new BuildTextFieldCell(
        KeyboardType::Number, [this](const QString &text, const auto &) { m_model.textChanged(text); }, [] {},
        m_model.shownText(), options, nullptr, {}, box);
    m_cell->setObjectName(QStringLiteral("numberCell"));
    boxLayout->addWidget(m_cell);
    row->addWidget(box);

    auto *arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    auto makeArrow = [this](Qt::ArrowType type, const QString &name) {
        auto *button = new QToolButton(this);
        button->setObjectName(name);
        button->setArrowType(type);
        button->setAutoRaise(true);
        button->setFixedSize(20, 20);
        button->setIconSize(QSize(20, 20));
        // Read once: read-only is fixed when the model is built, so the arrows need no later
        // update.
        button->setEnabled(m_model.arrowsEnabled());
        return button;
    };
    m_up = makeArrow(Qt::UpArrow, QStringLiteral("increment"));
    m_down = makeArrow(Qt::DownArrow, QStringLiteral("decrement"));
    connect(m_up, &QToolButton::clicked, this, [this] { m_model.up(); });
    connect(m_down, &QToolButton::clicked, this, [this] { m_model.down(); });
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    row->addLayout(arrows);
}

} // namespace form

#include "moc_number_input_field.cpp"
