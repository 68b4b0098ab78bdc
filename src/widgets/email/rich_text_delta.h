#pragma once

// The rich-text documents of e-mail bodies as deltas: a JSON array of operations, each
// {"insert": text, "attributes": {…}}, where a line's attributes (heading, list, quote, code
// block, indent) sit on the "\n" that ends it and a run's (bold, italic, underline, strike,
// code, colour, background, link, script) on its text. The editors hold a QTextDocument; these
// functions turn one into the other, and read the HTML and plain-text messages the server may
// propose instead.

#include "meta/results/result.h"

#include <QString>
#include <QTextFormat>

class QTextDocument;

namespace widgets {

// The block properties the e-mail editor's toolbar sets for a code block and a quote.
constexpr int codeBlockProperty = QTextFormat::UserProperty + 1;
constexpr int quoteProperty = QTextFormat::UserProperty + 2;

// The document as delta JSON (compact). An empty document is [{"insert":"\n"}].
QString deltaJsonFromDocument(const QTextDocument &document);

// Replaces the document's content by the delta of `json` (an array of operations, or an
// object whose "ops" is one). Fails, leaving the document as it was, for text that is no
// delta: not JSON, not an array, an operation without a text "insert".
meta::Result<> setDocumentFromDeltaJson(QTextDocument &document, const QString &json);

// The delta JSON of an HTML text; fails for a text that holds no markup.
meta::Result<QString> deltaJsonFromHtml(const QString &html);

// The document's plain text, lines joined by "\n" (an empty document gives "").
QString plainTextOf(const QTextDocument &document);

// Fills the document from a message in any of the three forms, in this order: delta JSON,
// HTML, plain text. The cursor of an editor on it goes to the start.
void setDocumentFromMessage(QTextDocument &document, const QString &message);

} // namespace widgets
