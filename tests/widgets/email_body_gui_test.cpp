/*
 * Builds the email body in a real window and checks it from outside: which buttons the toolbar
 * holds, how they are laid out, and what pressing them does to the text. The fixture owns the
 * document and the window, and show() puts an editor for that document into the window. Formatting
 * is read back through a cursor on the document itself, so the checks see what the editor wrote
 * and not only what it displays.
 */
#include "widgets_fixture.h"

#include "support/screenshot.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/email/email_body.h"
#include "widgets/theme/theme_installer.h"

#include <QFrame>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QVBoxLayout>

namespace {

using namespace widgets;
using testing_support::processPendingEvents;

class EmailBodyGuiTest : public widgets_testing::WidgetsTest {
protected:
    EmailBodyGuiTest() { installTheme(getMiravoltThemData()); }

    // Call this once per test: it gives the window its layout, and a widget accepts only one. The
    // body is a child of the window, so the caller must not delete the returned pointer.
    EmailBody *show(bool highlighted = false)
    {
        window.resize(900, 600);
        auto *layout = new QVBoxLayout(&window);
        // The cast is unchecked and relies on buildEmailBody() returning an EmailBody.
        auto *body = static_cast<EmailBody *>(buildEmailBody(&window, &document, highlighted));
        layout->addWidget(body);
        layout->addStretch(1);
        window.show();
        processPendingEvents();
        return body;
    }

    static QStringList names(const RichTextToolbar *toolbar)
    {
        QStringList out;
        for (const QWidget *button : toolbar->buttons())
            out << button->objectName();
        return out;
    }

    // Declared before the window so that it is destroyed after it: the editor inside the window
    // still refers to this document while it is torn down.
    QTextDocument document;
    QWidget window;
};

TEST_F(EmailBodyGuiTest, ToolbarHoldsExactlyTheButtonsOfItsSectionsOnOneRow)
{
    EmailBody *body = show(true);
    // The comparison covers order as well as content, so moving a button breaks the test just as
    // removing one does. The list has 24 names, the count the workstation test expects too.
    const QStringList expected = {"undo",          "redo",         "fontFamily", "fontSize",    "bold",
                                  "italic",        "underline",    "strikeThrough", "inlineCode", "subscript",
                                  "superscript",   "textColor",    "backgroundColor", "clearFormat", "headingStyle",
                                  "numberedList",  "bulletList",   "checkList",  "codeBlock",   "blockQuote",
                                  "indentMore",    "indentLess",   "link",       "search"};
    EXPECT_EQ(names(body->toolbar()), expected);
    EXPECT_EQ(body->toolbar()->rowCount(), 1);
    const QList<QFrame *> dividers = body->toolbar()->findChildren<QFrame *>("divider");
    // Four dividers separate five sections. The assertion stops the test here on a wrong count,
    // because the next check indexes the list.
    ASSERT_EQ(dividers.size(), 4);
    EXPECT_EQ(dividers[0]->height(), 42);
    EXPECT_EQ(body->editor()->height(), 210);
    EXPECT_EQ(body->editor()->document(), &document);
    testing_support::saveScreenshot(&window, "email_body");
}

TEST_F(EmailBodyGuiTest, WorkstationModeGivesEverySectionARow)
{
    // The mode lives outside the fixture, so it is switched back right after the body is built and
    // before any check, which keeps it from reaching later tests. The toolbar is expected to keep
    // its five rows after the reset.
    workstationMode().set(true);
    EmailBody *body = show();
    workstationMode().set(false);
    EXPECT_EQ(body->toolbar()->rowCount(), 5);
    EXPECT_TRUE(body->toolbar()->findChildren<QFrame *>("divider").isEmpty());
    EXPECT_EQ(body->toolbar()->buttons().size(), 24);
    testing_support::saveScreenshot(&window, "email_body_workstation");
}

TEST_F(EmailBodyGuiTest, ButtonsFormatTheDocument)
{
    EmailBody *body = show();
    QTextEdit *editor = body->editor();
    editor->setPlainText("Hello world");
    // textCursor() returns a copy, so the selection of "Hello", positions 0 to 5, reaches the
    // editor only through setTextCursor().
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    // The assertion leaves only this lambda: a missing button marks the test as failed, but the
    // steps after the press still run.
    const auto press = [&](const char *name) {
        auto *button = body->toolbar()->findChild<IconButton *>(name);
        ASSERT_TRUE(button) << name;
        button->click();
    };

    press("bold");
    QTextCursor probe(&document);
    // A cursor's charFormat() describes the character before it, so position 2 reads the "e" of
    // "Hello", well inside the bold range.
    probe.setPosition(2);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
    press("bulletList");
    ASSERT_TRUE(editor->textCursor().currentList());
    EXPECT_EQ(editor->textCursor().currentList()->format().style(), QTextListFormat::ListDisc);
    press("indentMore");
    EXPECT_GE(editor->textCursor().blockFormat().indent(), 1);
    // One undo for each of the three presses, in reverse: the indent, the list and finally the
    // bold, which was applied first.
    press("undo");
    press("undo");
    press("undo");
    probe.setPosition(2);
    EXPECT_NE(probe.charFormat().fontWeight(), QFont::Bold);

    // Search shows its field and selects the next match.
    press("search");
    ASSERT_TRUE(body->toolbar()->searchField()->isVisible());
    body->toolbar()->searchField()->setText("world");
    Q_EMIT body->toolbar()->searchField()->returnPressed();
    EXPECT_EQ(editor->textCursor().selectedText(), "world");
}

} // namespace
