/*
 * Checks the conversion between a QTextDocument and its delta, a JSON list of insert operations
 * with optional attributes. Writing, reading back, and reading from HTML are tested apart; the
 * last test covers the entry point that tries delta, then HTML, then plain text. Texts are
 * compared exactly, so the order of keys and the way runs are split are part of what is checked.
 */
#include "widgets/email/rich_text_delta.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace {

using namespace widgets;

QTextCharFormat bold()
{
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    return format;
}

TEST(RichTextDelta, WritesRunsAndLinesAsOperations)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("Dear "));
    cursor.insertText(QStringLiteral("contractor"), bold());
    // The empty format ends the bold run; without it the cursor would go on inserting in bold.
    cursor.insertText(QStringLiteral(","), QTextCharFormat());
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("pump"));
    cursor.createList(QTextListFormat::ListDisc);
    // A new block takes over the format of the current one, so "valve" becomes the second item of
    // the same list.
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("valve"));

    // The format of a line sits on the line break that ends it, not on its text: "pump" is a plain
    // insert and the "\n" after it carries the bullet.
    EXPECT_EQ(deltaJsonFromDocument(document),
              QStringLiteral(R"([{"insert":"Dear "},{"attributes":{"bold":true},"insert":"contractor"},{"insert":","},)"
                             R"({"insert":"\n"},{"insert":"pump"},{"attributes":{"list":"bullet"},"insert":"\n"},)"
                             R"({"insert":"valve"},{"attributes":{"list":"bullet"},"insert":"\n"}])"));
    EXPECT_EQ(plainTextOf(document), QStringLiteral("Dear contractor,\npump\nvalve"));

    QTextDocument empty;
    // Even an empty document has one block, hence one line break, while its plain text is empty.
    EXPECT_EQ(deltaJsonFromDocument(empty), QStringLiteral(R"([{"insert":"\n"}])"));
    EXPECT_EQ(plainTextOf(empty), QString());
}

TEST(RichTextDelta, ReadsBackWhatItWrites)
{
    // The result is compared with this string character by character, so the keys stand in
    // alphabetical order, as they are written out.
    const QString delta = QStringLiteral(
        R"([{"insert":"Work order"},{"attributes":{"header":2},"insert":"\n"},)"
        R"({"attributes":{"italic":true,"underline":true},"insert":"urgent"},{"insert":" see "},)"
        R"({"attributes":{"link":"https://example.test/a"},"insert":"plan"},{"insert":"\n"},)"
        R"({"insert":"one"},{"attributes":{"list":"ordered"},"insert":"\n"},)"
        R"({"insert":"two"},{"attributes":{"list":"ordered"},"insert":"\n"},)"
        R"({"attributes":{"color":"#f44336","strike":true},"insert":"old"},{"attributes":{"blockquote":true,"indent":1},"insert":"\n"}])");
    QTextDocument document;
    ASSERT_TRUE(setDocumentFromDeltaJson(document, delta).isSuccess());
    EXPECT_EQ(plainTextOf(document), QStringLiteral("Work order\nurgent see plan\none\ntwo\nold"));
    EXPECT_EQ(document.blockCount(), 5);
    // Blocks count from 0, so these are "one" and "two". They must share one list, or each would
    // be numbered as the first item of its own.
    EXPECT_EQ(document.findBlockByNumber(2).textList(), document.findBlockByNumber(3).textList());
    EXPECT_EQ(deltaJsonFromDocument(document), delta);

    // The object form of a delta reads the same.
    QTextDocument fromObject;
    ASSERT_TRUE(setDocumentFromDeltaJson(fromObject, QStringLiteral(R"({"ops":)") + delta + u'}').isSuccess());
    EXPECT_EQ(deltaJsonFromDocument(fromObject), delta);
}

TEST(RichTextDelta, TextThatIsNoDeltaFailsAndLeavesTheDocument)
{
    // Each text fails at a different depth: no JSON, an object without "ops", "ops" that is no
    // list, an entry that is no object, an insert that is no text, an operation that inserts
    // nothing.
    for (const char *text : {"", "Please repair the pump.", "{}", R"({"ops":3})", "[1]", R"([{"insert":3}])",
                             R"([{"retain":2}])", "<p>Hello</p>"}) {
        QTextDocument document;
        document.setPlainText(QStringLiteral("kept"));
        EXPECT_TRUE(setDocumentFromDeltaJson(document, QString::fromUtf8(text)).isFailure()) << text;
        EXPECT_EQ(plainTextOf(document), QStringLiteral("kept")) << text;
    }
}

TEST(RichTextDelta, HtmlBecomesADelta)
{
    const meta::Result<QString> delta = deltaJsonFromHtml(QStringLiteral("<p>Dear <b>contractor</b></p>"));
    ASSERT_TRUE(delta.value());
    EXPECT_EQ(*delta.value(),
              QStringLiteral(R"([{"insert":"Dear "},{"attributes":{"bold":true},"insert":"contractor"},{"insert":"\n"}])"));
    // Words without a tag are not taken for HTML, which lets the caller fall back to plain text.
    EXPECT_TRUE(deltaJsonFromHtml(QStringLiteral("Just words")).isFailure());
}

TEST(RichTextDelta, AMessageIsReadAsDeltaThenHtmlThenPlainText)
{
    struct Case {
        const char *message;
        const char *plain;
        bool boldSecondWord;
    };
    for (const Case &c : {Case{R"([{"insert":"a "},{"attributes":{"bold":true},"insert":"b"},{"insert":"\n"}])", "a b", true},
                          Case{"<div>a <strong>b</strong></div>", "a b", true},
                          Case{"a b [not json", "a b [not json", false}}) {
        QTextDocument document;
        document.setPlainText(QStringLiteral("old text"));
        setDocumentFromMessage(document, QString::fromUtf8(c.message));
        EXPECT_EQ(plainTextOf(document), QString::fromUtf8(c.plain)) << c.message;
        QTextCursor cursor(&document);
        // The cursor stands after "b" in "a b", and charFormat() gives the format of the character
        // before it, so this reads the weight of the second word.
        cursor.setPosition(3);
        EXPECT_EQ(cursor.charFormat().fontWeight() >= QFont::Bold, c.boldSecondWord) << c.message;
    }
}

} // namespace
