/*
 * Compares two inputs that differ only in when their multi-line editor is made: at once, or only
 * when needed, with the text painted by the input until then. InputPair puts both in one window,
 * and the tests do the same thing to each and expect equal pixels, sizes, carets, selections and
 * focus order, the eager input being the reference. Asking the deferred input for editor() makes
 * its editor for good, so what concerns the painted text has to be read before that. Deferred
 * deletions are delivered by hand where the state after the switch matters.
 */
#include "form/growing_text_display.h"
#include "form/growing_text_edit.h"
#include "form/simple_text_editing_input.h"
#include "form/text_editing_controller.h"

#include "support/screenshot.h"
#include "widgets/theme/theme_data.h"
#include "widgets/theme/theme_installer.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace form;

namespace {

// The client's theme (style, palette, font and style sheet) while it lives.
class ScopedClientTheme {
public:
    // The current look is saved in the initialisers, before the body installs the client's theme
    // over it.
    ScopedClientTheme()
        : m_style(QApplication::style()->name()), m_palette(QApplication::palette()), m_font(QApplication::font()),
          m_styleSheet(qApp->styleSheet())
    {
        widgets::installTheme(widgets::getMiravoltThemData());
    }
    ~ScopedClientTheme()
    {
        // The style sheet goes first, so the style is replaced without it. Palette and font follow
        // the style, so that the saved ones have the last word over anything the new style brings.
        qApp->setStyleSheet(m_styleSheet);
        QApplication::setStyle(QStyleFactory::create(m_style));
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
    }

private:
    QString m_style;
    QPalette m_palette;
    QFont m_font;
    QString m_styleSheet;
};

// Handling one event can post others, such as a layout request after a resize, so a single turn
// may leave work behind. Deferred deletions are not run by this outside an event loop; the tests
// send those themselves.
void settle()
{
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
}

// One window holding an input whose multi-line editor is made at once and one whose editor is
// painted until needed, alike in everything else, each between two line edits.
struct InputPair {
    // Both controllers start with the same text, and one lambda builds both halves, so deferEditor
    // and the object names are the only differences. The line edits around each input give the
    // focus tests a place to start from and to leave to.
    explicit InputPair(TextInputConfiguration configuration = {}, const QString &text = {}, int width = 300,
                       const QString &hint = {})
        : eagerText(text), deferredText(text)
    {
        auto *layout = new QVBoxLayout(&window);
        const auto add = [&](TextEditingController &controller, bool defer, const QString &name) {
            auto *before = new QLineEdit(&window);
            before->setObjectName(name + QStringLiteral("Before"));
            layout->addWidget(before);
            SimpleTextEditingInput::Options options;
            options.hintText = hint;
            options.deferEditor = defer;
            auto *input = new SimpleTextEditingInput(controller, configuration, options, &window);
            input->setObjectName(name);
            input->setFixedWidth(width);
            layout->addWidget(input);
            auto *after = new QLineEdit(&window);
            after->setObjectName(name + QStringLiteral("After"));
            layout->addWidget(after);
            return input;
        };
        eager = add(eagerText, false, QStringLiteral("eager"));
        deferred = add(deferredText, true, QStringLiteral("deferred"));
        layout->addStretch();
        // The width leaves room for the fixed width of the inputs and the layout's margins, and
        // the height for two inputs of twenty lines with their line edits, so that the layout need
        // not squeeze either one.
        window.resize(width + 40, 1400);
        window.show();
        // A widget has keyboard focus only in the active window, so without this the focus checks
        // would fail.
        QApplication::setActiveWindow(&window);
        settle();
    }

    void setText(const QString &text)
    {
        eagerText.setText(text);
        deferredText.setText(text);
        settle();
    }
    // The deferred input while it paints its text.
    SimpleTextEditingInput *display() const { return deferred->showsPaintedText() ? deferred : nullptr; }
    // A point of the painted text, in the deferred input.
    QPoint onText(QPoint point) const { return point + deferred->paintedTextRect().topLeft(); }
    // Finds the line edits by the name of their input and their side, for example
    // "deferredBefore".
    QWidget *child(const QString &name) const { return window.findChild<QWidget *>(name); }

    // The controllers are declared before the window, so they are destroyed after it and the
    // inputs never outlive the text they edit.
    TextEditingController eagerText;
    TextEditingController deferredText;
    QWidget window;
    SimpleTextEditingInput *eager = nullptr;
    SimpleTextEditingInput *deferred = nullptr;
};

// Requires equal size, equal size hint and the same image pixel for pixel. The size hint is
// checked apart from the size, because the layout could give both inputs the same size in spite of
// different hints. Screenshots are written only on a difference, one for each input.
void expectAlike(InputPair &pair, const QString &name)
{
    EXPECT_EQ(pair.deferred->size(), pair.eager->size());
    EXPECT_EQ(pair.deferred->sizeHint(), pair.eager->sizeHint());
    const QImage eager = pair.eager->grab().toImage();
    const QImage deferred = pair.deferred->grab().toImage();
    EXPECT_TRUE(eager == deferred) << "see the screenshots " << name.toStdString();
    if (eager != deferred) {
        testing_support::saveScreenshot(pair.eager, name + QStringLiteral("_editor"));
        testing_support::saveScreenshot(pair.deferred, name + QStringLiteral("_display"));
    }
}

// The focus chain from `window`: each widget's input, class, name and focus policy.
QStringList focusChain(QWidget *window)
{
    // Writes an entry as owner:class#name/policy, with "deferred" turned into "eager" in owner and
    // name, so that equal halves of the window give equal strings. The line edit before either
    // input becomes ":QLineEdit#eagerBefore/11", with an empty owner because it lies in no input.
    // The chain is a ring, so the walk ends when it is back at the window.
    QStringList chain;
    QWidget *widget = window;
    do {
        QString owner;
        // There is no break, so with nested inputs the outermost one would be the owner.
        for (QWidget *up = widget; up && up != window; up = up->parentWidget())
            if (qobject_cast<SimpleTextEditingInput *>(up))
                owner = up->objectName() == QStringLiteral("deferred") ? QStringLiteral("eager") : up->objectName();
        QString name = widget->objectName();
        name.replace(QStringLiteral("deferred"), QStringLiteral("eager"));
        chain.append(owner + QStringLiteral(":") + QString::fromLatin1(widget->metaObject()->className()) +
                     QStringLiteral("#") + name + QStringLiteral("/%1").arg(int(widget->focusPolicy())));
        widget = widget->nextInFocusChain();
    } while (widget != window);
    return chain;
}

} // namespace

// Each case is compared three times: as first shown, after a change of text, and after the
// deferred input was made to create its editor. The changed text is the opposite of the first,
// words for an empty case and nothing for the others, so the height has to follow both ways.
TEST(GrowingTextDisplayTest, ThePaintedTextLooksAndSizesLikeTheEditor)
{
    struct Case {
        const char *name;
        QString text;
        int width = 300;
        QString hint;
        bool disabled = false;
        miravolt_api::ValueType type = miravolt_api::ValueType_String;
        // A text the editor scrolls (more paragraphs than its lines) is shown by the editor.
        bool painted = true;
        // An icon before the text and a unit after it, both in the input's layout.
        bool decorated = false;
    };
    // Long enough to wrap at a width of 300, so the height depends on where the lines break.
    const QString words = QStringLiteral("The pump at the inlet was inspected in spring and its seals were replaced");
    // The paragraph case mixes the four kinds of break and ends with one, which leaves an empty
    // last line. The repeated texts lie on both sides of the limit: 19 breaks and "last" make
    // twenty lines and are painted, while 30 breaks make 31 paragraphs, counting the empty last
    // one, and need the editor.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"placeholder", {}, 300, QStringLiteral("Describe the fault seen on site, with the parts that were changed")},
        {"one line", QStringLiteral("Inlet Pump 1")},
        {"wrapped", words},
        {"wrapped wide", words + words, 520},
        {"one long word", QString(90, QLatin1Char('W'))},
        {"paragraphs", QStringLiteral("first\nsecond\r\nthird\rfourth") + QChar(QChar::ParagraphSeparator) +
                           QStringLiteral("fifth\n")},
        {"tabs", QStringLiteral("a\tb\tc\td")},
        {"twenty lines", QString(QStringLiteral("line\n")).repeated(19) + QStringLiteral("last")},
        {"more than twenty lines", QString(QStringLiteral("line\n")).repeated(30), 300, {}, false,
         miravolt_api::ValueType_String, false},
        {"right to left", QStringLiteral("שלום עולם, המשאבה נבדקה באביב והאטמים הוחלפו")},
        {"disabled", words, 300, {}, true},
        {"unknown type", QStringLiteral("12 units"), 300, {}, false, miravolt_api::ValueType_Unknown},
        {"icon and unit", words, 300, {}, false, miravolt_api::ValueType_String, true, true},
    };
    // The plain look comes first. The optional holds the theme for one pass over the cases, and
    // each pair is destroyed before it, so no input is alive while the look is put back.
    for (const bool themed : {false, true}) {
        std::optional<ScopedClientTheme> theme;
        if (themed)
            theme.emplace();
        for (const Case &test : cases) {
            SCOPED_TRACE(std::string(test.name) + (themed ? " (client theme)" : ""));
            TextInputConfiguration configuration{.valueType = test.type};
            if (test.decorated) {
                configuration.suffix = QStringLiteral("m");
                configuration.prefixIcon = QStringLiteral("attach_money_sharp");
            }
            InputPair pair(configuration, test.text, test.width, test.hint);
            // Both inputs are disabled after they are built, so this also covers a repaint of text
            // already shown in the enabled colours.
            if (test.disabled) {
                pair.eager->setEnabled(false);
                pair.deferred->setEnabled(false);
                settle();
            }
            // Checks first that the case shows what it claims. If the deferred input had an editor
            // from the start, the comparison below would be between two editors and would prove
            // nothing about the painting.
            ASSERT_EQ(pair.display() != nullptr, test.painted);
            EXPECT_EQ(pair.deferred->findChild<QPlainTextEdit *>() == nullptr, test.painted);
            // Case and theme are both in the name, so screenshots of different cases do not
            // overwrite each other: "one line" with the theme gives growing_text_one_line_themed,
            // to which expectAlike adds _editor or _display.
            const QString name = QStringLiteral("growing_text_%1%2").arg(QString::fromLatin1(test.name).replace(' ', '_'),
                                                                          themed ? QStringLiteral("_themed") : QString());
            expectAlike(pair, name);
            // A new value reaches the display and its height as it reaches the editor.
            pair.setText(test.text.isEmpty() ? words : QString());
            expectAlike(pair, name + QStringLiteral("_changed"));
            // An editor made late shows it as one made at once.
            pair.deferred->editor();
            // Delivers pending deletions, which settle() leaves alone, so that nothing due to go
            // is still there when the images are taken.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            settle();
            expectAlike(pair, name + QStringLiteral("_made"));
        }
    }
}

// Each trigger gets a fresh pair, because an editor once made would hide whether the next trigger
// makes one. The editor must exist as soon as the trigger returns, before events are processed,
// and must lie exactly where the text was painted.
TEST(GrowingTextDisplayTest, TheEditorIsMadeWhenNeededInTheDisplaysPlace)
{
    struct Trigger {
        const char *name;
        std::function<void(InputPair &)> act;
        // Whether the trigger gives the editor the focus. A caller, a selection or a longer text
        // makes the editor but must not take the focus from where the user is.
        bool focused;
        // The text is as before, and so is the height.
        bool sameText = true;
    };
    // The selection trigger leaves the text as it is and sets only the two positions, 2 and 9. The
    // last trigger sets 31 paragraphs, more than the twenty lines an editor shows, so its place is
    // not compared.
    const std::vector<Trigger> triggers = {
        {"tab from the line before",
         [](InputPair &pair) {
             pair.child(QStringLiteral("deferredBefore"))->setFocus();
             QTest::keyClick(pair.child(QStringLiteral("deferredBefore")), Qt::Key_Tab);
         },
         true},
        {"focus given to the input", [](InputPair &pair) { pair.deferred->setFocus(Qt::OtherFocusReason); }, true},
        {"a click", [](InputPair &pair) { QTest::mouseClick(pair.display(), Qt::LeftButton, {}, pair.onText(QPoint(60, 30))); },
         true},
        // The input's margin: the press is not the editor's, but the focus it gives is.
        {"a click beside the text", [](InputPair &pair) { QTest::mouseClick(pair.display(), Qt::LeftButton, {}, QPoint(1, 1)); },
         true},
        {"a caller asking for the editor", [](InputPair &pair) { pair.deferred->editor(); }, false},
        {"a selection in the text", [](InputPair &pair) { pair.deferredText.setValue(EditedText{pair.deferredText.text(), 2, 9}); },
         false},
        {"a text taller than the editor",
         [](InputPair &pair) { pair.deferredText.setText(QString(QStringLiteral("line\n")).repeated(30)); }, false,
         false},
    };
    const QString text = QStringLiteral("The pump at the inlet was inspected in spring and its seals were replaced");
    for (const Trigger &trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        InputPair pair({}, text);
        // Read before the trigger, while the text is still painted.
        const QRect place = pair.deferred->paintedTextRect();
        trigger.act(pair);
        // Looked up with findChild and not with editor(), which would make the editor itself and
        // let a trigger pass that did nothing.
        auto *editor = pair.deferred->findChild<GrowingTextEdit *>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(pair.deferred->editor(), editor);
        EXPECT_EQ(editor->objectName(), QStringLiteral("editor"));
        EXPECT_EQ(editor->toPlainText(), pair.deferredText.text());
        EXPECT_TRUE(editor->isVisible());
        if (trigger.sameText) {
            EXPECT_EQ(editor->geometry(), place);
        }
        // With the editor as focus proxy, a later setFocus on the input goes to the editor.
        EXPECT_EQ(pair.deferred->focusProxy(), editor);
        EXPECT_EQ(editor->hasFocus(), trigger.focused);
        EXPECT_EQ(pair.deferred->editorHasFocus(), trigger.focused);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(pair.display(), nullptr);
        settle();
        if (trigger.sameText) {
            // Checked again after the events, since a layout pass could still have moved the
            // editor.
            EXPECT_EQ(editor->geometry(), place);
        }
        else
            EXPECT_EQ(editor->shownLines(), 20);
        // Typing shows that the new editor is joined to the controller. The last check makes sure
        // the key arrived, as two unchanged texts would be equal as well.
        if (trigger.focused) {
            QTest::keyClicks(editor, QStringLiteral("!"));
            EXPECT_EQ(pair.deferredText.text(), editor->toPlainText());
            EXPECT_NE(pair.deferredText.text(), text);
        }
    }
}

// The same point is clicked in both inputs, and the caret of the editor made at once is the
// expected one, so no position is written down that would depend on the font.
TEST(GrowingTextDisplayTest, AClickPutsTheCaretWhereItPutsItInTheEditor)
{
    const QString text = QStringLiteral("The pump at the inlet was inspected\nin spring and its seals were replaced");
    // A click sent to the display, and one the window system delivers (to the widget under the
    // pointer, the release to the widget that had the press).
    for (const bool throughTheWindow : {false, true})
    for (const QPoint point : {QPoint(70, 14), QPoint(150, 36), QPoint(280, 20), QPoint(20, 50)}) {
        SCOPED_TRACE(QStringLiteral("%1,%2%3").arg(point.x()).arg(point.y()).arg(throughTheWindow ? " through the window" : "").toStdString());
        InputPair pair({}, text);
        // The editor's text area (its viewport) lies within its inner margins.
        auto *editor = qobject_cast<QPlainTextEdit *>(pair.eager->editor());
        // A scroll area gets its mouse events on the viewport, so the point is mapped from the
        // editor to it.
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, editor->viewport()->mapFrom(editor, point));
        if (throughTheWindow)
            QTest::mouseClick(pair.window.windowHandle(), Qt::LeftButton, {}, pair.display()->mapTo(&pair.window, pair.onText(point)));
        else
            QTest::mouseClick(pair.display(), Qt::LeftButton, {}, pair.onText(point));
        auto *eager = qobject_cast<GrowingTextEdit *>(pair.eager->editor());
        auto *deferred = qobject_cast<GrowingTextEdit *>(pair.deferred->editor());
        ASSERT_TRUE(eager && deferred);
        // editor() above would make an editor even if the click had done nothing, so the focus
        // shows that it was the click that reached it.
        EXPECT_TRUE(deferred->hasFocus());
        // Guards against a false match: two carets that never moved would both be at 0.
        EXPECT_GT(eager->textCursor().position(), 0);
        EXPECT_EQ(deferred->textCursor().position(), eager->textCursor().position());
        EXPECT_EQ(pair.deferredText.caret(), pair.eagerText.caret());
    }
}

// The press makes the editor in the middle of a gesture, so the moves and the release that follow
// must still extend the selection begun by the press.
TEST(GrowingTextDisplayTest, ADragStartedOnTheDisplaySelectsAsInTheEditor)
{
    const QPoint from(40, 14);
    const QPoint to(200, 36);
    for (const bool throughTheWindow : {false, true}) {
        SCOPED_TRACE(throughTheWindow ? "through the window" : "sent to the display");
        InputPair pair({}, QStringLiteral("The pump at the inlet was inspected in spring and its seals were replaced"));
        auto *editor = qobject_cast<QPlainTextEdit *>(pair.eager->editor());
        QWidget *viewport = editor->viewport();
        QWindow *window = pair.window.windowHandle();
        // Positions in the window come from mapTo on the top-level widget. The offset is zero for
        // the editor, whose own coordinates are meant, and the corner of the painted text for the
        // deferred input.
        const auto dragInWindow = [&](QWidget *widget, QPoint offset) {
            const QPoint start = widget->mapTo(&pair.window, from + offset);
            const QPoint end = widget->mapTo(&pair.window, to + offset);
            QTest::mousePress(window, Qt::LeftButton, {}, start);
            QTest::mouseMove(window, end);
            QTest::mouseRelease(window, Qt::LeftButton, {}, end);
        };
        if (throughTheWindow) {
            dragInWindow(editor, QPoint());
        } else {
            QTest::mousePress(viewport, Qt::LeftButton, {}, viewport->mapFrom(editor, from));
            QTest::mouseMove(viewport, viewport->mapFrom(editor, to));
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, viewport->mapFrom(editor, to));
        }

        // The press goes to the display; the moves and the release that follow come to it too.
        QWidget *display = pair.display();
        // Taken before the press, because the press replaces the painted text and with it the
        // rectangle this is measured from.
        const QPoint offset = pair.onText(QPoint());
        if (throughTheWindow) {
            dragInWindow(display, offset);
        } else {
            QTest::mousePress(display, Qt::LeftButton, {}, from + offset);
            QTest::mouseMove(display, to + offset);
            QTest::mouseRelease(display, Qt::LeftButton, {}, to + offset);
        }
        auto *deferred = qobject_cast<QPlainTextEdit *>(pair.deferred->editor());
        ASSERT_TRUE(deferred);
        // Without a selection in the reference, the comparisons below would hold for two plain
        // carets.
        EXPECT_TRUE(editor->textCursor().hasSelection());
        // Anchor and position are compared apart, so a selection of the same text made in the
        // other direction fails. The controllers' values are compared after them, to show that the
        // selection also reached the deferred text.
        EXPECT_EQ(deferred->textCursor().anchor(), editor->textCursor().anchor());
        EXPECT_EQ(deferred->textCursor().position(), editor->textCursor().position());
        EXPECT_EQ(pair.deferredText.value(), pair.eagerText.value());
    }
}

// Checks the order twice: by the stops a user meets with Tab and Backtab, and by the full chain,
// which also holds widgets that take no focus.
TEST(GrowingTextDisplayTest, TheEditorTakesTheDisplaysPlaceInTheFocusChain)
{
    // An icon before, a unit after and a length counter under the text.
    const TextInputConfiguration configuration{.maxLength = 90,
                                               .suffix = QStringLiteral("m"),
                                               .prefixIcon = QStringLiteral("attach_money_sharp")};
    InputPair pair(configuration, QStringLiteral("Inlet Pump 1"));

    // Tab and back again: each stop as with the editor made at once.
    const auto stops = [&](const QString &prefix, Qt::Key key, int count) {
        QStringList seen;
        for (int step = 0; step < count; ++step) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QString name = QApplication::focusWidget()->objectName();
            seen.append(name.replace(prefix, QString()));
        }
        return seen;
    };
    pair.child(QStringLiteral("eagerBefore"))->setFocus();
    QStringList eagerStops = stops(QStringLiteral("eager"), Qt::Key_Tab, 2);
    eagerStops += stops(QStringLiteral("eager"), Qt::Key_Backtab, 2);
    pair.child(QStringLiteral("deferredBefore"))->setFocus();
    QStringList deferredStops = stops(QStringLiteral("deferred"), Qt::Key_Tab, 2);
    deferredStops += stops(QStringLiteral("deferred"), Qt::Key_Backtab, 2);
    EXPECT_EQ(deferredStops, eagerStops);
    // Two steps forward and two back from the line before the input. Icon, unit and counter are no
    // stops.
    EXPECT_EQ(deferredStops, (QStringList{QStringLiteral("editor"), QStringLiteral("After"), QStringLiteral("editor"),
                                          QStringLiteral("Before")}));

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The deferred input's widgets stand in the chain as the other input's do, from the line
    // before it to the line after it.
    const QStringList chain = focusChain(&pair.window);
    const QString before = QStringLiteral(":QLineEdit#eagerBefore/%1").arg(int(Qt::StrongFocus));
    const QString after = QStringLiteral(":QLineEdit#eagerAfter/%1").arg(int(Qt::StrongFocus));
    // focusChain gives both halves the same names, so the first match is the eager half, which was
    // added first, and the next match after it is the deferred one.
    const int eagerAt = int(chain.indexOf(before));
    const int deferredAt = int(chain.indexOf(before, eagerAt + 1));
    ASSERT_GE(eagerAt, 0);
    ASSERT_GT(deferredAt, eagerAt);
    // The part includes both line edits, hence the added one: with the first at 2 and the last at
    // 9 it has 8 entries.
    const QStringList eagerPart = chain.mid(eagerAt, chain.indexOf(after, eagerAt) - eagerAt + 1);
    const QStringList deferredPart = chain.mid(deferredAt, chain.indexOf(after, deferredAt) - deferredAt + 1);
    // Makes sure the part really holds the inner widgets, so that two nearly empty lists do not
    // pass as equal.
    EXPECT_GT(eagerPart.size(), 6);
    EXPECT_EQ(deferredPart, eagerPart) << "the chain: " << chain.join(QStringLiteral(", ")).toStdString();
}

TEST(GrowingTextDisplayTest, AWheelOverATextShownWholeScrollsThePageNotTheText)
{
    // Sends one wheel step down, 120 in eighths of a degree, and tells whether it was accepted. Qt
    // passes a wheel event that is not accepted on to the parent widgets, which is what lets a
    // page around the input scroll.
    const auto wheel = [](QWidget *target) {
        const QPointF at(20, 10);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    InputPair pair({}, QStringLiteral("The pump at the inlet was inspected in spring and its seals were replaced"));
    auto *editor = qobject_cast<QPlainTextEdit *>(pair.eager->editor());
    EXPECT_FALSE(wheel(editor->viewport()));
    EXPECT_EQ(editor->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(wheel(pair.display()));

    // A text taller than the editor scrolls in it.
    pair.setText(QString(QStringLiteral("line\n")).repeated(30));
    // Setting the text may leave the editor scrolled, so it is put at the top, where a step down
    // has room to move.
    editor->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(wheel(editor->viewport()));
    EXPECT_GT(editor->verticalScrollBar()->value(), 0);
}

TEST(GrowingTextDisplayTest, ThePointerOverThePaintedTextIsTheEditors)
{
    InputPair pair({}, QStringLiteral("The pump at the inlet was inspected in spring and its seals were replaced"));
    ASSERT_TRUE(pair.display());
    // Mouse moves with no button pressed reach a widget only if it tracks the mouse, so the
    // deferred input tracks it while it paints the text.
    QTest::mouseMove(pair.deferred, pair.onText(QPoint(40, 10)));
    // cursor() falls back to the parent's when a widget has none of its own, so the attribute is
    // what tells whether the input set one itself.
    EXPECT_TRUE(pair.deferred->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(pair.deferred->cursor().shape(), Qt::IBeamCursor);
    // The margin around the text keeps the pointer of what lies under the input.
    QTest::mouseMove(pair.deferred, QPoint(1, 1));
    EXPECT_FALSE(pair.deferred->testAttribute(Qt::WA_SetCursor));
    // Brings the pointer back over the text, so that a cursor is set when the editor is made and
    // the check that it is gone has something to show.
    QTest::mouseMove(pair.deferred, pair.onText(QPoint(40, 10)));
    pair.deferred->editor();
    // The editor shows its own pointer.
    EXPECT_FALSE(pair.deferred->testAttribute(Qt::WA_SetCursor));
    EXPECT_FALSE(pair.deferred->hasMouseTracking());
}
