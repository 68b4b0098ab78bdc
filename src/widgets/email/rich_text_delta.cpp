/*
 * Turns a rich-text document into delta JSON and back. Writing walks the blocks and their
 * fragments: text carries the character attributes, and the "\n" that ends a block carries those
 * of the line. Reading checks the whole JSON first and then replays the inserts through one
 * cursor, so a line's attributes arrive after its text. The two directions mirror each other: an
 * attribute added to runAttributes or lineAttributes needs its counterpart in charFormatOf or
 * applyLine. A message of unknown form is tried as a delta, then as HTML, and is otherwise taken
 * as plain text.
 */
#include "widgets/email/rich_text_delta.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>

namespace widgets {

namespace {

// Collects the attributes that differ from plain text; a plain run gives an empty object, which
// append leaves out of the operation.
QJsonObject runAttributes(const QTextCharFormat &format)
{
    QJsonObject attributes;
    if (format.fontWeight() >= QFont::Bold)
        attributes[QStringLiteral("bold")] = true;
    if (format.fontItalic())
        attributes[QStringLiteral("italic")] = true;
    // The underline of a link is not written, because charFormatOf adds it to every link it reads.
    if (format.fontUnderline() && !format.isAnchor())
        attributes[QStringLiteral("underline")] = true;
    if (format.fontStrikeOut())
        attributes[QStringLiteral("strike")] = true;
    // Either sign is enough, so a run that has the monospace family without the fixed-pitch flag
    // counts as code too.
    if (format.fontFixedPitch() || format.fontFamilies().toStringList().contains(QStringLiteral("monospace")))
        attributes[QStringLiteral("code")] = true;
    if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        attributes[QStringLiteral("script")] = QStringLiteral("sub");
    else if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        attributes[QStringLiteral("script")] = QStringLiteral("super");
    // Tested by presence, since foreground() gives a default brush when none is set, and that
    // would be written as a colour. name() gives "#rrggbb", without the alpha.
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        attributes[QStringLiteral("color")] = format.foreground().color().name();
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        attributes[QStringLiteral("background")] = format.background().color().name();
    if (format.isAnchor() && !format.anchorHref().isEmpty())
        attributes[QStringLiteral("link")] = format.anchorHref();
    return attributes;
}

QJsonObject lineAttributes(const QTextBlock &block)
{
    QJsonObject attributes;
    const QTextBlockFormat format = block.blockFormat();
    if (format.headingLevel() > 0)
        attributes[QStringLiteral("header")] = format.headingLevel();
    if (QTextList *list = block.textList()) {
        const QTextListFormat::Style style = list->format().style();
        // The marker is looked at before the style: a check list made by the toolbar has the disc
        // style and would otherwise be written as a bullet list.
        const auto marker = format.marker();
        if (marker == QTextBlockFormat::MarkerType::Checked)
            attributes[QStringLiteral("list")] = QStringLiteral("checked");
        else if (marker == QTextBlockFormat::MarkerType::Unchecked)
            attributes[QStringLiteral("list")] = QStringLiteral("unchecked");
        else if (style == QTextListFormat::ListDecimal)
            attributes[QStringLiteral("list")] = QStringLiteral("ordered");
        else
            attributes[QStringLiteral("list")] = QStringLiteral("bullet");
    }
    if (format.boolProperty(quoteProperty))
        attributes[QStringLiteral("blockquote")] = true;
    if (format.boolProperty(codeBlockProperty))
        attributes[QStringLiteral("code-block")] = true;
    if (format.indent() > 0)
        attributes[QStringLiteral("indent")] = format.indent();
    return attributes;
}

void append(QJsonArray &ops, const QString &text, const QJsonObject &attributes)
{
    // Adjacent runs of the same attributes are one operation.
    if (!ops.isEmpty()) {
        QJsonObject last = ops.last().toObject();
        // Missing attributes read as an empty object, so two plain runs compare equal: "ab"
        // followed by "cd" becomes one insert "abcd". An insert with a line end is not joined on
        // either side, because its attributes belong to the line.
        if (last.value(QStringLiteral("attributes")).toObject() == attributes && !last.value(QStringLiteral("insert")).toString().endsWith(u'\n')
            && !text.contains(u'\n')) {
            last[QStringLiteral("insert")] = last.value(QStringLiteral("insert")).toString() + text;
            // The array handed out a copy, so the longer operation has to be written back.
            ops[ops.size() - 1] = last;
            return;
        }
    }
    QJsonObject op{{QStringLiteral("insert"), text}};
    if (!attributes.isEmpty())
        op[QStringLiteral("attributes")] = attributes;
    ops.append(op);
}

QTextCharFormat charFormatOf(const QJsonObject &attributes)
{
    QTextCharFormat format;
    if (attributes.value(QStringLiteral("bold")).toBool())
        format.setFontWeight(QFont::Bold);
    if (attributes.value(QStringLiteral("italic")).toBool())
        format.setFontItalic(true);
    if (attributes.value(QStringLiteral("underline")).toBool())
        format.setFontUnderline(true);
    if (attributes.value(QStringLiteral("strike")).toBool())
        format.setFontStrikeOut(true);
    if (attributes.value(QStringLiteral("code")).toBool()) {
        format.setFontFixedPitch(true);
        format.setFontFamilies({QStringLiteral("monospace")});
    }
    const QString script = attributes.value(QStringLiteral("script")).toString();
    if (script == QStringLiteral("sub"))
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    else if (script == QStringLiteral("super"))
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    // A missing or unreadable colour gives an invalid QColor and leaves the brush unset, so
    // runAttributes does not write a colour that was not there.
    if (const QColor colour(attributes.value(QStringLiteral("color")).toString()); colour.isValid())
        format.setForeground(colour);
    if (const QColor colour(attributes.value(QStringLiteral("background")).toString()); colour.isValid())
        format.setBackground(colour);
    if (const QString link = attributes.value(QStringLiteral("link")).toString(); !link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(link);
        format.setFontUnderline(true);
    }
    return format;
}

// Formats the line the cursor is in and puts it in a list if it has one. The last two parameters
// carry the open list from line to line: two ordered lines and then a bullet line give a numbered
// list of two items and a new bullet list.
void applyLine(QTextCursor &cursor, const QJsonObject &attributes, QTextList *&lastList, QString &lastListKind)
{
    QTextBlockFormat block;
    block.setHeadingLevel(attributes.value(QStringLiteral("header")).toInt());
    block.setIndent(attributes.value(QStringLiteral("indent")).toInt());
    if (attributes.value(QStringLiteral("blockquote")).toBool())
        block.setProperty(quoteProperty, true);
    if (attributes.value(QStringLiteral("code-block")).toBool())
        block.setProperty(codeBlockProperty, true);
    const QString list = attributes.value(QStringLiteral("list")).toString();
    if (list == QStringLiteral("checked"))
        block.setMarker(QTextBlockFormat::MarkerType::Checked);
    else if (list == QStringLiteral("unchecked"))
        block.setMarker(QTextBlockFormat::MarkerType::Unchecked);
    // Has to come before the list steps: it replaces the whole block format, the tie to a list
    // included, and would take the block out of a list it had just joined.
    cursor.setBlockFormat(block);
    if (list.isEmpty()) {
        // A line outside a list closes the open one, so a numbered line after it starts a new
        // list.
        lastList = nullptr;
        lastListKind.clear();
        return;
    }
    // Checked, unchecked and bullet lines count as one kind and can share a list; the marker on
    // each block keeps them apart.
    const QString kind = list == QStringLiteral("ordered") ? list : QStringLiteral("bullet");
    if (lastList && lastListKind == kind) {
        lastList->add(cursor.block());
    } else {
        lastList = cursor.createList(kind == QStringLiteral("ordered") ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
        lastListKind = kind;
    }
}

// Accepts a bare array of operations or an object that holds one under "ops". One operation
// without a string insert, such as an embedded object, refuses the whole text. An empty array
// passes.
std::optional<QJsonArray> operationsOf(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    QJsonArray ops;
    if (parsed.isArray())
        ops = parsed.array();
    else if (parsed.isObject() && parsed.object().value(QStringLiteral("ops")).isArray())
        ops = parsed.object().value(QStringLiteral("ops")).toArray();
    else
        return std::nullopt;
    for (const QJsonValue &op : ops)
        if (!op.isObject() || !op.toObject().value(QStringLiteral("insert")).isString())
            return std::nullopt;
    return ops;
}

} // namespace

QString deltaJsonFromDocument(const QTextDocument &document)
{
    QJsonArray ops;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                append(ops, fragment.text(), runAttributes(fragment.charFormat()));
        }
        // Written for each block, an empty one included, so the number of "\n" is the number of
        // blocks. A block "Hi" at heading level 1 gives an insert "Hi" and then an insert "\n"
        // with header 1.
        append(ops, QStringLiteral("\n"), lineAttributes(block));
    }
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

meta::Result<> setDocumentFromDeltaJson(QTextDocument &document, const QString &json)
{
    // Parsed and checked before the document is cleared, so a refused text leaves the document as
    // it was.
    const std::optional<QJsonArray> ops = operationsOf(json);
    if (!ops)
        return meta::validationFailed("the text is no rich-text delta");
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    QTextList *lastList = nullptr;
    QString lastListKind;
    bool atDocumentStart = true;
    for (const QJsonValue &value : *ops) {
        const QJsonObject op = value.toObject();
        const QString text = op.value(QStringLiteral("insert")).toString();
        const QJsonObject attributes = op.value(QStringLiteral("attributes")).toObject();
        const QTextCharFormat format = charFormatOf(attributes);
        // Splitting gives one part more than there are line ends: "a\nb" gives two parts and one
        // end, and "a\n" gives "a" and an empty part that inserts nothing.
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!lines[i].isEmpty()) {
                cursor.insertText(lines[i], format);
                atDocumentStart = false;
            }
            if (i + 1 < lines.size()) {
                // The "\n" ends the current line: its attributes are the line's.
                applyLine(cursor, attributes, lastList, lastListKind);
                cursor.insertBlock();
                // insertBlock carries the formats of the line before over to the new block.
                // Without the resets a line after a heading or list item would begin as one too.
                cursor.setBlockFormat(QTextBlockFormat());
                cursor.setCharFormat(QTextCharFormat());
                atDocumentStart = false;
            }
        }
    }
    // A delta ends with a "\n"; the block it opened is the document's last, empty one.
    if (!atDocumentStart && document.blockCount() > 1 && cursor.block().text().isEmpty()) {
        // Takes back that last block. The writer ends each block with "\n", so "Hi\n" opens a
        // second, empty block here; left in, it would add an empty line with every save and load.
        cursor.deletePreviousChar();
    }
    cursor.endEditBlock();
    return meta::Result<>::empty();
}

meta::Result<QString> deltaJsonFromHtml(const QString &html)
{
    // Without this check any text would pass, since setHtml takes plain text as well, and
    // setDocumentFromMessage would not reach its plain-text step.
    if (!Qt::mightBeRichText(html))
        return meta::validationFailed("the text holds no HTML");
    QTextDocument document;
    document.setHtml(html);
    return meta::Result<QString>::success(deltaJsonFromDocument(document));
}

QString plainTextOf(const QTextDocument &document)
{
    return document.toPlainText();
}

// The delta is tried first because it is the strictest form, and each failed attempt leaves the
// document untouched for the next. HTML goes through a delta as well, so just the formatting that
// a delta can express arrives in the document.
void setDocumentFromMessage(QTextDocument &document, const QString &message)
{
    if (setDocumentFromDeltaJson(document, message).isSuccess())
        return;
    if (const meta::Result<QString> delta = deltaJsonFromHtml(message); delta.value()) {
        if (setDocumentFromDeltaJson(document, *delta.value()).isSuccess())
            return;
    }
    document.clear();
    QTextCursor(&document).insertText(message);
}

} // namespace widgets
