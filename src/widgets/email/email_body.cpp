/*
 * Builds a formatting toolbar and the framed box that holds it above its text editor. The toolbar
 * walks its sections in order, has makeButton turn each entry into a widget, and gives that widget
 * a lambda holding a plain pointer to the editor, which therefore has to exist before the toolbar
 * and outlast its presses. A press edits the document through a copy of the editor's text cursor,
 * mostly by way of the small helpers at the top. Quotes and code blocks are also marked with block
 * properties, which the delta writer reads back. Once shown, the body watches its window and
 * refits the editor's height to it.
 */
#include "widgets/email/email_body.h"
#include "widgets/email/rich_text_delta.h"

#include "widgets/buttons/icon_button.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_style_sheet.h"

#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace widgets {

namespace {

using B = RichTextButton;

// One row of the button table. The strings point at literals, so nothing has to be freed. The icon
// is empty for the three buttons that makeButton builds as combo boxes.
struct ButtonSpec {
    B button;
    const char *name;
    const char *icon;
    const char *toolTip;
};

const std::vector<ButtonSpec> &buttonSpecs()
{
    // Built on the first call and kept until the program ends, so the references that specOf hands
    // out stay valid.
    static const std::vector<ButtonSpec> specs = {
        {B::Undo, "undo", "undo", "Undo"},
        {B::Redo, "redo", "redo", "Redo"},
        {B::FontFamily, "fontFamily", "", "Font family"},
        {B::FontSize, "fontSize", "", "Font size"},
        {B::Bold, "bold", "format_bold", "Bold"},
        {B::Italic, "italic", "format_italic", "Italic"},
        {B::Underline, "underline", "format_underlined", "Underline"},
        {B::StrikeThrough, "strikeThrough", "strikethrough_s", "Strike through"},
        {B::InlineCode, "inlineCode", "code", "Inline code"},
        {B::Subscript, "subscript", "subscript", "Subscript"},
        {B::Superscript, "superscript", "superscript", "Superscript"},
        {B::TextColor, "textColor", "format_color_text", "Text colour"},
        {B::BackgroundColor, "backgroundColor", "format_color_fill", "Background colour"},
        {B::ClearFormat, "clearFormat", "format_clear", "Clear format"},
        {B::HeadingStyle, "headingStyle", "", "Heading style"},
        {B::NumberedList, "numberedList", "format_list_numbered", "Numbered list"},
        {B::BulletList, "bulletList", "format_list_bulleted", "Bullet list"},
        {B::CheckList, "checkList", "checklist", "Check list"},
        {B::CodeBlock, "codeBlock", "data_object", "Code block"},
        {B::BlockQuote, "blockQuote", "format_quote", "Quote"},
        {B::IndentMore, "indentMore", "format_indent_increase", "Increase indent"},
        {B::IndentLess, "indentLess", "format_indent_decrease", "Decrease indent"},
        {B::Link, "link", "link", "Link"},
        {B::Search, "search", "search", "Search"},
    };
    return specs;
}

const ButtonSpec &specOf(B button)
{
    for (const ButtonSpec &spec : buttonSpecs())
        if (spec.button == button)
            return spec;
    // A button without a row falls back to the first one, so a new enumerator left out of the
    // table would get the name and tool tip of Undo.
    return buttonSpecs().front();
}

// The colours offered by both colour menus, in menu order. The top byte of each value is its
// alpha, 0xFF being opaque.
const QList<QColor> &swatches()
{
    static const QList<QColor> colours = {QColor::fromRgba(0xFF000000), QColor::fromRgba(0xFFF44336),
                                          QColor::fromRgba(0xFFFF9800), QColor::fromRgba(0xFF4CAF50),
                                          QColor::fromRgba(0xFF2196F3), QColor::fromRgba(0xFF9C27B0),
                                          QColor::fromRgba(0xFF9E9E9E), QColor::fromRgba(0xFFFFFFFF)};
    return colours;
}

// The line has no parent yet: the layout it is added to hands it to the toolbar, so a caller has
// to put it in a layout or delete it.
QWidget *divider()
{
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::VLine);
    line->setFixedHeight(42);
    return line;
}

// Lays the properties set in `format` over the selection, or over the word at the cursor when
// nothing is selected; properties not set in it keep their values. The cursor is a copy, so
// selecting the word here does not change the selection the user sees.
void mergeFormat(QTextEdit *editor, const QTextCharFormat &format)
{
    QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    // One undo step per press.
    cursor.mergeCharFormat(format);
}

void toggleList(QTextEdit *editor, QTextListFormat::Style style, bool checklist = false)
{
    QTextCursor cursor = editor->textCursor();
    // Creating the list and setting the marker are separate edits of the document; the edit block
    // joins them, so one undo takes both back.
    cursor.beginEditBlock();
    if (QTextList *list = cursor.currentList(); list && list->format().style() == style) {
        // The same list again takes the block out of it.
        QTextBlockFormat block = cursor.blockFormat();
        list->remove(cursor.block());
        block.setIndent(0);
        block.setMarker(QTextBlockFormat::MarkerType::NoMarker);
        cursor.setBlockFormat(block);
    } else {
        cursor.createList(style);
        if (checklist) {
            // Read after createList, because the block format now holds the block's tie to its
            // list. setBlockFormat replaces the whole format, so a copy from before would take the
            // block out of the list again. The marker is what lineAttributes tells a check list
            // by, as its style is the same disc as a bullet list's.
            QTextBlockFormat block = cursor.blockFormat();
            block.setMarker(QTextBlockFormat::MarkerType::Unchecked);
            cursor.setBlockFormat(block);
        }
    }
    cursor.endEditBlock();
}

void indent(QTextEdit *editor, int by)
{
    QTextCursor cursor = editor->textCursor();
    QTextBlockFormat block = cursor.blockFormat();
    // The indent stops at zero: 2 with -1 gives 1, while 0 with -1 stays 0.
    block.setIndent(std::max(0, block.indent() + by));
    cursor.setBlockFormat(block);
}

// Makes the cursor's block a heading: the level goes on the block, the look on its characters.
// `level` indexes the sizes below, so it has to lie between 0 (normal text) and 3.
void setHeading(QTextEdit *editor, int level)
{
    QTextCursor cursor = editor->textCursor();
    cursor.beginEditBlock();
    QTextBlockFormat block = cursor.blockFormat();
    block.setHeadingLevel(level);
    cursor.setBlockFormat(block);
    // The selection grows to the block so that the merge below reaches all of its text and not
    // just the cursor's place. It is made on the copied cursor, so the editor's own selection
    // stays as it was.
    cursor.select(QTextCursor::BlockUnderCursor);
    QTextCharFormat chars;
    static const int sizes[] = {0, 24, 20, 17};
    chars.setFontWeight(level > 0 ? QFont::Bold : QFont::Normal);
    // The adjustment falls as the level rises: level 1 gives 2 with 24 points, level 2 gives 1
    // with 20, level 3 gives 0 with 17.
    chars.setProperty(QTextFormat::FontSizeAdjustment, level > 0 ? 3 - level : 0);
    if (level > 0)
        chars.setFontPointSize(sizes[level]);
    cursor.mergeCharFormat(chars);
    cursor.endEditBlock();
}

// Flips a boolean block property and lets `apply` change the look to match. An absent property
// reads as false, so the first press turns it on and the second off. State and look are set on one
// local format and stored together, so they cannot part and undo as one step.
void toggleBlockStyle(QTextEdit *editor, int property, const std::function<void(QTextBlockFormat &, bool)> &apply)
{
    QTextCursor cursor = editor->textCursor();
    QTextBlockFormat block = cursor.blockFormat();
    const bool on = !block.boolProperty(property);
    block.setProperty(property, on);
    apply(block, on);
    cursor.setBlockFormat(block);
}


} // namespace

// The order here is the order on screen. A button missing from these lists is not built, even if
// it has a row in the table and a case in makeButton.
std::vector<std::vector<RichTextButton>> richTextToolbarSections()
{
    return {{B::Undo, B::Redo, B::FontFamily, B::FontSize, B::Bold, B::Italic, B::Underline, B::StrikeThrough,
             B::InlineCode, B::Subscript, B::Superscript, B::TextColor, B::BackgroundColor, B::ClearFormat},
            {B::HeadingStyle},
            {B::NumberedList, B::BulletList, B::CheckList, B::CodeBlock},
            {B::BlockQuote, B::IndentMore, B::IndentLess},
            {B::Link, B::Search}};
}

QString richTextButtonName(RichTextButton button)
{
    return QString::fromLatin1(specOf(button).name);
}

RichTextToolbar::RichTextToolbar(QTextEdit *editor, bool wrap, QWidget *parent) : QWidget(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("richTextToolbar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QHBoxLayout *row = nullptr;
    // Starts a row and makes it the current one. The row joins the column at once, so widgets
    // added to it later become children of the toolbar.
    const auto newRow = [&] {
        row = new QHBoxLayout;
        row->setSpacing(4);
        row->setAlignment(Qt::AlignLeft);
        column->addLayout(row);
        ++m_rows;
    };
    newRow();
    bool first = true;
    for (const std::vector<RichTextButton> &section : richTextToolbarSections()) {
        // No break comes before the first section. The five sections thus give five rows with
        // `wrap`, or one row with four dividers without it.
        if (!first) {
            if (wrap)
                newRow();
            else
                row->addWidget(divider(), 0, Qt::AlignVCenter);
        }
        first = false;
        for (RichTextButton button : section) {
            QWidget *widget = makeButton(button);
            widget->setObjectName(richTextButtonName(button));
            m_buttons.append(widget);
            row->addWidget(widget, 0, Qt::AlignVCenter);
        }
    }
    // Made after the buttons, so m_search is still null while makeButton runs. The search button's
    // lambda reads the member when pressed, by which time it is set.
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->hide();
    column->addWidget(m_search);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { find(m_search->text()); });
}

// Builds the widget for one button and wires its action. The two local helpers capture by
// reference, which holds because they run before this method returns; the lambdas stored in
// widgets outlive it and so capture by value.
QWidget *RichTextToolbar::makeButton(RichTextButton button)
{
    QTextEdit *editor = m_editor;
    const ButtonSpec &spec = specOf(button);
    const auto iconButton = [&](std::function<void()> onPressed) -> QWidget * {
        return new IconButton(materialIcon(QString::fromLatin1(spec.icon)), QColor::fromRgba(0xFF424242),
                              QString::fromLatin1(spec.toolTip), std::move(onPressed), 20, this);
    };
    const auto colourButton = [&](bool background) -> QWidget * {
        auto *tool = new QToolButton(this);
        tool->setToolTip(QString::fromLatin1(spec.toolTip));
        tool->setIcon(QIcon(glyphPixmap(materialIcon(QString::fromLatin1(spec.icon)), 20, QColor::fromRgba(0xFF424242))));
        tool->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(tool);
        for (const QColor &colour : swatches()) {
            QPixmap swatch(16, 16);
            swatch.fill(colour);
            // The tool button is the context of the connection, so the action's lambda is dropped
            // along with the button.
            menu->addAction(QIcon(swatch), colour.name(), tool, [editor, colour, background] {
                QTextCharFormat format;
                if (background)
                    format.setBackground(colour);
                else
                    format.setForeground(colour);
                mergeFormat(editor, format);
            });
        }
        tool->setMenu(menu);
        return tool;
    };
    switch (button) {
    case B::Undo:
        return iconButton([editor] { editor->undo(); });
    case B::Redo:
        return iconButton([editor] { editor->redo(); });
    case B::FontFamily: {
        auto *fonts = new QFontComboBox(this);
        fonts->setToolTip(QString::fromLatin1(spec.toolTip));
        // This signal also fires when the font is changed by code, unlike the `activated` of the
        // two other combo boxes, so setting the current font from code would format the text.
        connect(fonts, &QFontComboBox::currentFontChanged, this, [editor](const QFont &font) {
            QTextCharFormat format;
            format.setFontFamilies({font.family()});
            mergeFormat(editor, format);
        });
        return fonts;
    }
    case B::FontSize: {
        auto *sizes = new QComboBox(this);
        sizes->setToolTip(QString::fromLatin1(spec.toolTip));
        for (int size : {8, 10, 12, 14, 18, 24, 32})
            sizes->addItem(QString::number(size), size);
        // The box is not editable, so this picks the entry with that text, and 14 has to stay
        // among the sizes. It formats nothing, since `activated` comes from a user's choice alone.
        sizes->setCurrentText(QStringLiteral("14"));
        connect(sizes, &QComboBox::activated, this, [editor, sizes](int index) {
            QTextCharFormat format;
            format.setFontPointSize(sizes->itemData(index).toInt());
            mergeFormat(editor, format);
        });
        return sizes;
    }
    case B::Bold:
        return iconButton([editor] {
            QTextCharFormat format;
            // The weight at the cursor decides for the whole selection, so a mixed one comes out
            // uniform. A demi-bold text (600) is below Bold (700) and so becomes bold first.
            format.setFontWeight(editor->fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
            mergeFormat(editor, format);
        });
    case B::Italic:
        return iconButton([editor] {
            QTextCharFormat format;
            format.setFontItalic(!editor->fontItalic());
            mergeFormat(editor, format);
        });
    case B::Underline:
        return iconButton([editor] {
            QTextCharFormat format;
            format.setFontUnderline(!editor->fontUnderline());
            mergeFormat(editor, format);
        });
    case B::StrikeThrough:
        return iconButton([editor] {
            QTextCharFormat format;
            format.setFontStrikeOut(!editor->currentCharFormat().fontStrikeOut());
            mergeFormat(editor, format);
        });
    case B::InlineCode:
        return iconButton([editor] {
            QTextCharFormat format;
            // Fixed pitch at the cursor tells whether the text is code now. Leaving code has to
            // change the family as well as the pitch, because runAttributes takes either one as a
            // sign of code. The family then becomes that of the application's default font.
            const bool code = editor->currentCharFormat().fontFixedPitch();
            format.setFontFixedPitch(!code);
            format.setFontFamilies({code ? QFont().family() : QStringLiteral("monospace")});
            mergeFormat(editor, format);
        });
    case B::Subscript:
    case B::Superscript: {
        const auto alignment =
            button == B::Subscript ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignSuperScript;
        return iconButton([editor, alignment] {
            QTextCharFormat format;
            // Pressing the button of the current alignment returns to normal, while pressing the
            // other one switches directly: subscript text becomes superscript in one press.
            format.setVerticalAlignment(editor->currentCharFormat().verticalAlignment() == alignment
                                            ? QTextCharFormat::AlignNormal
                                            : alignment);
            mergeFormat(editor, format);
        });
    }
    case B::TextColor:
        return colourButton(false);
    case B::BackgroundColor:
        return colourButton(true);
    case B::ClearFormat:
        return iconButton([editor] {
            QTextCursor cursor = editor->textCursor();
            // setCharFormat replaces where mergeFormat would add, and an empty format merged in
            // would change nothing. The editor's current format is reset too, so that text typed
            // next starts plain.
            cursor.setCharFormat(QTextCharFormat());
            editor->setCurrentCharFormat(QTextCharFormat());
        });
    case B::HeadingStyle: {
        auto *headings = new QComboBox(this);
        headings->setToolTip(QString::fromLatin1(spec.toolTip));
        headings->addItems({QStringLiteral("Normal"), QStringLiteral("Heading 1"), QStringLiteral("Heading 2"),
                            QStringLiteral("Heading 3")});
        // The entry's index is the heading level, so the entries have to stay in the order Normal,
        // 1, 2, 3, and a further one needs a size in setHeading.
        connect(headings, &QComboBox::activated, this, [editor](int level) { setHeading(editor, level); });
        return headings;
    }
    case B::NumberedList:
        return iconButton([editor] { toggleList(editor, QTextListFormat::ListDecimal); });
    case B::BulletList:
        return iconButton([editor] { toggleList(editor, QTextListFormat::ListDisc); });
    case B::CheckList:
        return iconButton([editor] { toggleList(editor, QTextListFormat::ListDisc, true); });
    case B::CodeBlock:
        return iconButton([editor] {
            // Non-breakable lines keep long code lines from wrapping. Turning the style off writes
            // a transparent background over the grey one.
            toggleBlockStyle(editor, codeBlockProperty, [](QTextBlockFormat &block, bool on) {
                block.setBackground(on ? QColor::fromRgba(0xFFF5F5F5) : QColor(Qt::transparent));
                block.setNonBreakableLines(on);
            });
        });
    case B::BlockQuote:
        return iconButton([editor] {
            toggleBlockStyle(editor, quoteProperty, [](QTextBlockFormat &block, bool on) {
                // Off writes the plain values back, a margin of 0 in place of 16, since the format
                // handed in still holds those of the quote.
                block.setLeftMargin(on ? 16 : 0);
                block.setForeground(on ? QColor::fromRgba(0xFF616161) : QColor::fromRgba(0xFF000000));
            });
        });
    case B::IndentMore:
        return iconButton([editor] { indent(editor, 1); });
    case B::IndentLess:
        return iconButton([editor] { indent(editor, -1); });
    case B::Link: {
        auto *tool = new QToolButton(this);
        tool->setToolTip(QString::fromLatin1(spec.toolTip));
        tool->setIcon(QIcon(glyphPixmap(materialIcon(QStringLiteral("link")), 20, QColor::fromRgba(0xFF424242))));
        tool->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(tool);
        auto *address = new QLineEdit(menu);
        address->setObjectName(QStringLiteral("linkAddress"));
        address->setPlaceholderText(QStringLiteral("https://"));
        auto *action = new QWidgetAction(menu);
        // The action takes ownership of the field, which lets the menu show a line edit as an
        // entry.
        action->setDefaultWidget(address);
        menu->addAction(action);
        connect(address, &QLineEdit::returnPressed, tool, [editor, address, menu] {
            QTextCharFormat format;
            // An empty address removes the link: the anchor flag, the target and the underline are
            // all merged in as unset. With an address all three are set, as charFormatOf does when
            // it reads a link.
            format.setAnchor(!address->text().isEmpty());
            format.setAnchorHref(address->text());
            format.setFontUnderline(!address->text().isEmpty());
            mergeFormat(editor, format);
            menu->close();
        });
        tool->setMenu(menu);
        return tool;
    }
    case B::Search:
        return iconButton([this] {
            m_search->setVisible(!m_search->isVisible());
            if (m_search->isVisible())
                m_search->setFocus();
        });
    }
    // Reached just for a value without a case above; it gets a button that has no action.
    return iconButton({});
}

// Selects the next match after the cursor, so pressing Return again steps through the matches.
// Past the last one the search wraps round to the first. If the text occurs nowhere, the second
// search fails as well and the cursor is left at the start. An empty text leaves the cursor alone.
void RichTextToolbar::find(const QString &text)
{
    if (text.isEmpty())
        return;
    if (!m_editor->find(text)) {
        // From the start again.
        QTextCursor start = m_editor->textCursor();
        start.movePosition(QTextCursor::Start);
        m_editor->setTextCursor(start);
        m_editor->find(text);
    }
}

// Puts the editor on the caller's document, or on the editor's own when `document` is null.
// setDocument takes no ownership, so the caller has to keep the document alive while the editor
// uses it. The editor starts without a parent and gets one when it is added to the box's layout.
EmailBody::EmailBody(QTextDocument *document, bool highlighted, EmailBodyOptions options, QWidget *parent)
    : QWidget(parent), m_editor(new QTextEdit)
{
    setObjectName(QStringLiteral("emailBody"));
    m_editor->setObjectName(QStringLiteral("emailEditor"));
    if (document)
        m_editor->setDocument(document);
    m_editor->setStyleSheet(QStringLiteral("#emailEditor { padding-left: 7px; }"));
    m_editor->setFrameShape(QFrame::NoFrame);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(options.margin);
    column->setSpacing(0);
    column->addSpacing(5);
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("emailBodyBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    const MiravoltTheme theme = MiravoltTheme::of(parent);
    // The frame of a record field's button.
    box->setStyleSheet(QStringLiteral("#emailBodyBox { border: 1px solid %1; border-radius: 4px; background: %2; }")
                           .arg(cssColor(theme.borderColor()),
                                highlighted ? cssColor(theme.highlightedListItemColor()) : QStringLiteral("transparent")));
    auto *inBox = new QVBoxLayout(box);
    inBox->setContentsMargins(3, 0, 5, 5);
    inBox->setSpacing(0);
    // The mode is read once: the toolbar uses it while it is being built and does not rearrange
    // its rows later.
    m_toolbar = new RichTextToolbar(m_editor, workstationMode().value(), box);
    inBox->addWidget(m_toolbar, 0, Qt::AlignLeft);
    inBox->addSpacing(15);
    inBox->addWidget(m_editor);
    column->addWidget(box);
}

// The filter is installed here and not in the constructor, because window() may still be another
// widget until the body has been put in its place. Installing it again on a later show adds no
// second call, as Qt just moves a filter that is already there.
void EmailBody::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    window()->installEventFilter(this);
    fitEditor();
}

bool EmailBody::eventFilter(QObject *watched, QEvent *event)
{
    // Comparing with the present window ignores resizes of one the body has since left. The event
    // is passed on to the base class, so the window still handles it.
    if (watched == window() && event->type() == QEvent::Resize)
        fitEditor();
    return QWidget::eventFilter(watched, event);
}

void EmailBody::fitEditor()
{
    // The fraction is cut off: a window 810 high gives 283.5 and so an editor of 283.
    m_editor->setFixedHeight(int(window()->height() * 0.35));
}

// The context becomes the parent of the new body, and so its owner.
QWidget *buildEmailBody(QWidget *context, QTextDocument *document, bool highlighted, EmailBodyOptions options)
{
    return new EmailBody(document, highlighted, options, context);
}

} // namespace widgets

#include "moc_email_body.cpp"
