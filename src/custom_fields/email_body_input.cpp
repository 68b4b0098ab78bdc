// The rich-text bodies of the e-mail templates: the editor over the field's HTML.
#include "custom_fields/email_body_input.h"

#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "commands/field_state_insert_extension.h"
#include "meta/records/field_state.h"
#include "meta/runtime/async.h"
#include "meta/values/string_value.h"
#include "widgets/email/email_body.h"

#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

// Registers the input for three template bodies and implements its editor, which keeps a QTextEdit
// and the field's HTML in step. The constructor loads the field, then listens to both sides:
// document changes go through editorChanged to write, and field changes go through fieldChanged to
// load. `m_updating` is raised around the widget's own changes so that neither side answers the
// other. Placeholder insertion raises it too and writes the field once, after the frame.
Configuration emailBodyQuillInput()
{
    return {.id = "email_body_quill",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_EmailMergeEditor, "actions.text"),
            attribute(ObjectType_EmailMergeEditor, "wo.text"),
            attribute(ObjectType_EmailMergeEditor, "requests.text")}};
}

namespace {

// An empty path when the field has no object attribute.
QString pathOf(const meta::FieldState &state)
{
    const auto attribute = state.field().objectAttribute();
    return attribute ? QString::fromStdString(attribute->path()) : QString();
}

// The HTML of a document built from `html`, to compare with the editor's own.
QString normalised(const QString &html)
{
    QTextDocument document;
    if (Qt::mightBeRichText(html))
        document.setHtml(html);
    else
        document.setPlainText(html);
    return document.toHtml();
}

} // namespace

EmailBodyInput::EmailBodyInput(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_editor(new QTextEdit)
{
    setObjectName(QStringLiteral("EmailBodyInput"));
    m_editor->setObjectName(QStringLiteral("emailBodyEditor"));
    m_editor->setAcceptRichText(true);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setFixedHeight(editorHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbar = new widgets::RichTextToolbar(m_editor, true);
    // The toolbar's first row is wider than a form column: it scrolls sideways instead of
    // widening the form past the page.
    auto *toolbarArea = new QScrollArea(this);
    toolbarArea->setObjectName(QStringLiteral("emailBodyToolbarArea"));
    toolbarArea->setFrameShape(QFrame::NoFrame);
    toolbarArea->setWidgetResizable(true);
    toolbarArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolbarArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The area resizes its content, so without this minimum the toolbar would be squeezed to the
    // column's width and never scroll.
    m_toolbar->setMinimumWidth(m_toolbar->sizeHint().width());
    toolbarArea->setWidget(m_toolbar);
    // Room for the scroll bar is added, otherwise it would cover the lower part of the toolbar.
    toolbarArea->setFixedHeight(m_toolbar->sizeHint().height() +
                                toolbarArea->horizontalScrollBar()->sizeHint().height());
    column->addWidget(toolbarArea);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);
    auto *area = new QWidget(this);
    auto *areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(8, 0, 0, 0);
    areaLayout->addWidget(m_editor);
    column->addWidget(area);
    setFocusProxy(m_editor);

    m_insertRegistration = commands::FieldStateInsertExtension::add(
        m_fieldState, [this](const std::string &name) { insertField(name); });
    // Loaded before the document's signal is connected, so opening a template does not write the
    // editor's rewritten HTML to the field.
    const QString stored = fieldText();
    if (!stored.trimmed().isEmpty())
        load(stored);
    m_listener = m_fieldState.addListener([this] { fieldChanged(); });
    connect(m_editor->document(), &QTextDocument::contentsChanged, this, &EmailBodyInput::editorChanged);
}

EmailBodyInput::~EmailBodyInput()
{
    // Every editor of the field stops taking insertions with this one.
    commands::FieldStateInsertExtension::clear(m_fieldState);
    m_fieldState.removeListener(m_listener);
}

// A missing value and a payload that is not a string both read as empty text.
QString EmailBodyInput::fieldText() const
{
    const meta::ValuePtr value = m_fieldState.currentValue();
    const meta::LooseValue payload = value ? value->loosePayload() : meta::LooseValue();
    const auto *text = std::get_if<std::string>(&payload);
    return text ? QString::fromStdString(*text) : QString();
}

QString EmailBodyInput::html() const
{
    return m_editor->document()->toHtml();
}

void EmailBodyInput::load(const QString &html)
{
    // Replacing the text emits contentsChanged; the flag stops editorChanged from writing that
    // back.
    m_updating = true;
    if (html.trimmed().isEmpty()) {
        m_editor->clear();
    } else if (Qt::mightBeRichText(html)) {
        m_editor->setHtml(html);
    } else {
        // Not HTML the editor reads: shown as it stands, the field kept until the user edits.
        m_editor->setPlainText(html);
    }
    m_editor->moveCursor(QTextCursor::End);
    m_updating = false;
}

void EmailBodyInput::write(const QString &html)
{
    // A listener called during performUpdates would otherwise compare and reload the editor in the
    // middle of the user's typing.
    m_updating = true;
    meta::ChangeMap changes;
    changes.set(pathOf(m_fieldState).toStdString(),
                meta::makeUpdate(std::make_shared<const meta::StringValue>(html.toStdString())));
    m_fieldState.performUpdates(changes);
    m_updating = false;
}

void EmailBodyInput::editorChanged()
{
    if (m_updating)
        return;
    const QString current = html();
    if (current == fieldText())
        return;
    write(current);
}

void EmailBodyInput::insertField(const std::string &name)
{
    const QString text = QLatin1Char('{') + QString::fromStdString(name) + QLatin1Char('}');
    QTextCursor cursor = m_editor->textCursor();
    // The anchor is read before clearSelection moves it. The fallback is the last valid position:
    // a document holding "abc" counts 4 characters with its closing paragraph mark, so the text
    // goes in at 3.
    const int at = cursor.isNull() || cursor.anchor() < 0 ? m_editor->document()->characterCount() - 1 : cursor.anchor();
    m_updating = true;
    // With the selection cleared, insertText adds the placeholder and leaves the formerly selected
    // text in place.
    cursor.clearSelection();
    cursor.setPosition(at);
    cursor.insertText(text);
    m_editor->setTextCursor(cursor);
    m_updating = false;
    m_editor->setFocus();
    QPointer<EmailBodyInput> self(this);
    // The write happens later, when the widget may already be deleted; hence the guarded pointer.
    meta::afterFrame(this, [self] {
        if (self)
            self->write(self->html());
    });
}

void EmailBodyInput::fieldChanged()
{
    if (m_updating)
        return;
    const QString stored = fieldText();
    // Qt expands HTML when it reads it: "<b>a</b>" comes back from toHtml as a whole document with
    // a head and styles. The stored text is therefore passed through a document of its own before
    // the comparison, and a mere difference in notation does not reload the editor and move the
    // cursor.
    if (normalised(stored) == html())
        return;
    if (stored.trimmed().isEmpty()) {
        // Cleared from outside: the editor gives up the focus and keeps its text.
        QPointer<EmailBodyInput> self(this);
        meta::afterFrame(this, [self] {
            if (self)
                self->m_editor->clearFocus();
        });
        return;
    }
    // The field already holds exactly what the editor gives, so a reload would only move the
    // cursor.
    if (stored == html())
        return;
    load(stored);
}

} // namespace custom_fields

#include "moc_email_body_input.cpp"
