/*
 * Builds the text cell's widgets around a TextFieldCellModel and keeps them in step with it.
 * Typing reaches the model's edit through the editor binding, clicks and focus changes go to its
 * tap, tapLabel and focusChanged, and its changed signal comes back to refresh, which sets the
 * counter and picks the editor or the cut label. The widget's share of that choice is measuring
 * whether the text fits, since that depends on font and width; the model decides the rest.
 */
#include "form/text_field_cell.h"

#include "form/editor_binding.h"
#include "form/growing_text_edit.h"
#include "form/theme_stand_in.h"
#include "widgets/theme/miravolt_theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTextLayout>
#include <QTextOption>

namespace form {

namespace {

bool digitsHaveEqualAdvances(const QFont &font)
{
    const QFontMetrics metrics(font);
    const int first = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) != first)
            return false;
    }
    return true;
}

Qt::Alignment qtAlignment(TextFieldCellModel::Alignment alignment)
{
    switch (alignment) {
    case TextFieldCellModel::Alignment::Right:
        return Qt::AlignRight;
    case TextFieldCellModel::Alignment::Center:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

// The text cut to `maxLines` lines, the last one ending in an ellipsis when the text goes on.
class CutLabel final : public QWidget {
public:
    CutLabel(TextFieldCellModel &model, QFont font, QWidget *parent) : QWidget(parent), m_model(model), m_font(font)
    {
        setObjectName(QStringLiteral("cutLabel"));
        setFont(font);
    }

    // Lines before the last are copied as laid out and trimmed; the last one allowed takes all the
    // remaining text, its line breaks turned into spaces, and is elided to the width. With
    // maxLines 3, passes 0 and 1 copy and pass 2 elides, which adds an ellipsis only when the rest
    // is too wide.
    QString shownText() const
    {
        const QString text = m_model.controller().text();
        const int maxLines = m_model.options().maxLines.value_or(1);
        const int width = std::max(1, contentsRect().width());
        QTextLayout layout(text, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (int i = 0; i < maxLines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width has to be set before the line's length is read, because it decides how
            // much text the line takes.
            line.setLineWidth(width);
            if (i == maxLines - 1) {
                lines << QFontMetrics(m_font).elidedText(text.mid(line.textStart()).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                                        Qt::ElideRight, width);
            } else {
                lines << text.mid(line.textStart(), line.textLength()).trimmed();
            }
        }
        layout.endLayout();
        return lines.join(QLatin1Char('\n'));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(m_font);
        painter.setPen(widgets::MiravoltTheme::of(this).focusedTextColor());
        painter.drawText(contentsRect(), int(qtAlignment(m_model.alignment()) | Qt::AlignVCenter), shownText());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()))
            m_model.tapLabel();
    }

private:
    TextFieldCellModel &m_model;
    QFont m_font;
};

} // namespace

QFont textCellFont(bool bold, bool tabularFigures)
{
    QFont font = QApplication::font();
    if (tabularFigures && !digitsHaveEqualAdvances(font))
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(14);
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    return font;
}

// Two tests have to pass: the wrapped line count and the number of line breaks. With maxLines 2, a
// text holding two breaks needs three lines and fails the second test at any positive width.
bool textFitsLines(const QString &text, const QFont &font, int width, int maxLines)
{
    // A cell without width yet counts as fitting, so the editor is not swapped for the label on
    // that account.
    if (width <= 0)
        return true;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (++lines > maxLines)
            break;
    }
    layout.endLayout();
    // Every line break of the text starts a line of its own.
    return lines <= maxLines && text.count(QLatin1Char('\n')) < maxLines;
}

BuildTextFieldCell::BuildTextFieldCell(KeyboardType keyboardType, TextFieldCellModel::ChangeCallback onChanged,
                                       std::function<void()> onTap, const QString &initialText,
                                       TextFieldCellOptions options, TextEditingController *controller,
                                       std::function<void()> onFocusChange, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BuildTextFieldCell"));
    m_model = new TextFieldCellModel(initialText, std::move(options), std::move(onChanged), std::move(onTap),
                                     controller, std::move(onFocusChange), this);
    // The options parameter has been moved from by now, so the code below reads the model's copy.
    const TextFieldCellOptions &o = m_model->options();
    m_font = textCellFont(m_model->bold(), o.useTabularFigure);

    m_editor = new GrowingTextEdit(this);
    m_editor->setObjectName(QStringLiteral("editor"));
    m_editor->setFont(m_font);
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Text, widgets::MiravoltTheme::of(this).focusedTextColor());
    m_editor->setPalette(palette);
    m_editor->setReadOnly(o.isReadOnly);
    m_editor->setPlaceholderText(o.hintText);
    const int maxLines = o.maxLines.value_or(0);
    const bool oneLine = maxLines == 1 && keyboardType != KeyboardType::Multiline;
    m_editor->setLineRange(1, oneLine ? 1 : maxLines);
    if (keyboardType == KeyboardType::Number)
        m_editor->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    else if (keyboardType == KeyboardType::EmailAddress)
        m_editor->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    QTextOption option = m_editor->document()->defaultTextOption();
    option.setAlignment(qtAlignment(m_model->alignment()));
    m_editor->document()->setDefaultTextOption(option);
    if (o.showBorder) {
        m_editor->setFrameShape(QFrame::StyledPanel);
        m_editor->setInnerMargins(QMargins(10, 8, 10, 8));
    } else {
        m_editor->setInnerMargins(QMargins(m_model->leftPadding(), 0, 0, 0));
    }
    // Edits go to the model rather than straight to the controller, so formatters, the length
    // limit and read-only apply before a text is kept.
    new EditorBinding(m_model->controller(), m_editor, [this](const EditedText &edited) { m_model->edit(edited); });
    m_editor->installEventFilter(this);
    // Mouse events of a scroll area arrive at its viewport, so a filter on the editor alone would
    // miss clicks in the text.
    m_editor->viewport()->installEventFilter(this);
    connect(m_editor, &GrowingTextEdit::focusChanged, m_model, &TextFieldCellModel::focusChanged);
    connect(m_model, &TextFieldCellModel::focusRequested, m_editor, [this] { m_editor->setFocus(Qt::MouseFocusReason); });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Only the auto-sizing mode gets a stack and a label; otherwise m_stack and m_cutLabel stay
    // null, which refresh and showsCutLabel check for through m_stack.
    if (m_model->autoSizing()) {
        auto *stackHolder = new QWidget(this);
        m_stack = new QStackedLayout(stackHolder);
        m_stack->addWidget(m_editor);
        m_cutLabel = new CutLabel(*m_model, m_font, stackHolder);
        m_cutLabel->setContentsMargins(m_model->leftPadding() + 4, 0, 0, 0);
        m_stack->addWidget(m_cutLabel);
        row->addWidget(stackHolder, 1);
    } else {
        row->addWidget(m_editor, 1);
    }
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("counter"));
    QFont counterFont = font();
    counterFont.setPixelSize(12);
    m_counter->setFont(counterFont);
    m_counter->setContentsMargins(0, 14, 3, 0);
    m_counter->setAlignment(Qt::AlignTop | Qt::AlignRight);
    QPalette counterPalette = m_counter->palette();
    counterPalette.setColor(QPalette::WindowText, QColor::fromRgba(theme::grey500));
    m_counter->setPalette(counterPalette);
    row->addWidget(m_counter);
    setFocusProxy(m_editor);
    // Connected once the widgets exist, since refresh uses the counter without a null check; the
    // direct call then sets the first state, which no signal announces.
    connect(m_model, &TextFieldCellModel::changed, this, &BuildTextFieldCell::refresh);
    refresh();
}

bool BuildTextFieldCell::textFits() const
{
    const int viewport = m_editor->viewport()->width();
    // The cell's own width stands in for a viewport of 10 pixels or less. A viewport of 200 tests
    // the text at 192 pixels; one of 0 in a cell 120 wide tests it at 112.
    const int available = viewport > 10 ? viewport : width();
    return textFitsLines(m_model->controller().text(), m_font, available - 8, m_model->options().maxLines.value_or(1));
}

bool BuildTextFieldCell::showsCutLabel() const { return m_stack && m_stack->currentWidget() == m_cutLabel; }

void BuildTextFieldCell::refresh()
{
    m_counter->setVisible(m_model->counterVisible());
    m_counter->setText(m_model->counterText());
    if (m_stack) {
        m_stack->setCurrentWidget(m_model->showsLabel(textFits()) ? m_cutLabel : static_cast<QWidget *>(m_editor));
        // The label reads the text only when painting, so it needs a repaint even when it was
        // already the one shown.
        m_cutLabel->update();
    }
}

void BuildTextFieldCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width moves the line breaks, so whether the text fits has to be judged again.
    refresh();
}

bool BuildTextFieldCell::eventFilter(QObject *watched, QEvent *event)
{
    // The tap is reported in passing: the base filter's result lets the release go on to the
    // editor. The cut label is not watched here; its clicks go to tapLabel and do not call onTap.
    if ((watched == m_editor || watched == m_editor->viewport()) && event->type() == QEvent::MouseButtonRelease)
        m_model->tap();
    return QWidget::eventFilter(watched, event);
}

} // namespace form

#include "moc_text_field_cell.cpp"
