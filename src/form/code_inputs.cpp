/*
 * Builds the widgets that choose a code or a code list, and ties them to record fields. The Simple
 * inputs hold the id and the display: they load their lists at the first show, and rebuild swaps
 * in a new display whenever the state changes. A choice runs through willStartEdit, when there is
 * one, and then to onChanged. CodeIdInput and CodeListInput wrap them for a field: they write the
 * reported id and pass the field's changes back through a listener. The loads and checks are
 * coroutines that can outlive their widget, so they test a QPointer after waiting.
 */
#include "form/code_inputs.h"

#include "form/date_time_picker.h"
#include "form/display_fields.h"
#include "form/field_write.h"
#include "form/pre_edit_check.h"
#include "form/record_button_decoration.h"
#include "meta/metadata/form_attribute.h"
#include "meta/records/field_state.h"
#include "meta/runtime/provider.h"
#include "meta/values/code_list_value.h"
#include "meta/values/code_value.h"
#include "meta/values/integer_value.h"
#include "widgets/display/progress_circle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

namespace form {

namespace {

// The one browser slot that showCodeFieldListBrowser reads and setCodeBrowser fills, created empty
// at the first call.
CodeBrowser &installedBrowser()
{
    static CodeBrowser browser;
    return browser;
}

// A null pointer, a value of another type and an integer value that holds nothing all give 0, the
// id that stands for no choice.
std::int32_t int32Of(const meta::ValuePtr &value)
{
    const auto *integer = dynamic_cast<const meta::IntegerValue *>(value.get());
    return integer && integer->value() ? std::int32_t(*integer->value()) : 0;
}

// Swaps the display in place and updates the caller's pointer through the reference. The old
// widget is hidden at once but deleted later, because a rebuild can run inside a signal of one of
// its own children, such as a clicked radio button.
void replaceShown(QVBoxLayout *layout, QWidget *&shown, QWidget *next)
{
    if (shown) {
        layout->replaceWidget(shown, next);
        shown->hide();
        shown->deleteLater();
    } else {
        layout->addWidget(next);
    }
    shown = next;
}

// The frame of the browser field: the display, the arrow, the standard decoration (a plain
// rectangle inside a find condition); a tap opens the browser.
class BrowserField final : public QWidget {
public:
    BrowserField(bool readOnly, bool plain, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_readOnly(readOnly), m_plain(plain), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("codeBrowserField"));
        setCursor(readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_plain) {
            painter.setPen(QColor(0xe0, 0xe0, 0xe0));
            // The inset of half a pixel keeps the one-pixel line inside the widget; a rectangle
            // drawn on the bare edge would lose half of it.
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        } else {
            paintRecordButtonDecoration(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_readOnly);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release has to happen inside the field, so dragging out before letting go cancels
        // the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    bool m_readOnly;
    bool m_plain;
    std::function<void()> m_onTap;
};

} // namespace

QCoro::Task<std::optional<miravolt_api::CodeListItem>> showCodeFieldListBrowser(CodeBrowserRequest request)
{
    // A copy, kept in the coroutine's frame, so that setCodeBrowser can replace the installed
    // browser during a visit without destroying the function that is running.
    const CodeBrowser browser = installedBrowser();
    if (!browser)
        co_return std::nullopt;
    co_return co_await browser(std::move(request));
}

// Returns the browser installed before, so a caller can put it back later.
CodeBrowser setCodeBrowser(CodeBrowser browser)
{
    CodeBrowser previous = std::move(installedBrowser());
    installedBrowser() = std::move(browser);
    return previous;
}

QCoro::Task<bool> recordFieldPreEditCheck(QObject *context, meta::FieldState &fieldState)
{
    if (fieldState.readOnly())
        co_return false;
    co_return co_await shouldStartEditingRecordField(context, fieldState);
}

// Codes.

SimpleCodeIdInput::SimpleCodeIdInput(std::int32_t codeId, record::CodeListId codeListId, IdChanged onChanged,
                                     Options options, QWidget *parent)
    : QWidget(parent), m_codeId(codeId), m_codeListId(std::move(codeListId)), m_onChanged(std::move(onChanged)),
      m_options(std::move(options)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("SimpleCodeIdInput"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // No list is loaded yet, so the browser field is what shows first, even for a list that later
    // turns into radio rows.
    rebuild();
}

void SimpleCodeIdInput::setCodeId(std::int32_t codeId)
{
    // The owner's value does not go back out through m_onChanged. An equal id changes nothing,
    // which also ends the round trip after selectItem: that has stored the id before the owner
    // reports it here.
    if (codeId == m_codeId)
        return;
    m_codeId = codeId;
    rebuild();
}

void SimpleCodeIdInput::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    // Show events come again each time the widget reappears; the flag keeps it to one load.
    m_shownOnce = true;
    loadCodeList(this);
}

QCoro::Task<void> loadCodeList(QPointer<SimpleCodeIdInput> input)
{
    // The service the screen provides; one of the input's own where none is provided above it
    // (a dialog on the window's own navigator lies outside the views that provide it).
    const auto *provided = meta::find<record::CodeFieldService>(input.data());
    const record::CodeFieldService service = provided ? *provided : record::CodeFieldService();
    const meta::FutureValue<record::CodeListPtr> value = service.loadList(input->m_codeListId).withMaxAge();
    const meta::FutureValueStatePtr<record::CodeListPtr> state = co_await value.stateWithValue();
    // The input may have been destroyed while the list was on its way.
    if (!input)
        co_return;
    // Set for a failed load too: listLoaded() tells that the load has ended, not that a list came.
    // After a failure m_list stays null and the browser field remains.
    input->m_loaded = true;
    const auto &result = state->result();
    if (result && result->isSuccess() && result->value() && *result->value())
        input->m_list = *result->value();
    if (!CodeInputRules::isEmpty(input->m_list)) {
        // Until a list with items has arrived, gaining the focus does not open the browser; with
        // radio rows it stays that way.
        input->m_watchFocus = !input->showsRadioButtons();
        input->m_selected = CodeInputRules::selectedItem(input->m_list, input->m_codeId);
    }
    input->rebuild();
}

void SimpleCodeIdInput::rebuild()
{
    // These point into the display about to be replaced, so they are cleared before the new one is
    // built. The radio branch leaves the browser pointers null, the other branch leaves the rows
    // empty.
    m_radios.clear();
    m_browser = nullptr;
    m_display = nullptr;
    if (showsRadioButtons()) {
        setFocusPolicy(Qt::NoFocus);
        // Looked up again from m_codeId, so setCodeId needs to store no more than the id.
        m_selected = CodeInputRules::selectedItem(m_list, m_codeId);
        auto *column = new QWidget(this);
        auto *rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        auto *group = new QButtonGroup(column);
        // With code 9 and a list of 1 and 2, no row is checked and the group is not exclusive;
        // choosing 2 then rebuilds the rows as an exclusive group.
        group->setExclusive(m_selected.has_value());
        for (const miravolt_api::CodeListItem &item : m_list->items()) {
            auto *radio = new QRadioButton(QString::fromStdString(item.description()), column);
            radio->setObjectName(QStringLiteral("codeRadio"));
            radio->setChecked(m_selected && m_selected->codeid() == item.codeid());
            radio->setEnabled(!m_options.readOnly);
            group->addButton(radio, item.codeid());
            rows->addWidget(radio, 0, Qt::AlignLeft);
            m_radios.push_back(radio);
            // The item is captured by value, so the handler does not depend on the list the loop
            // runs over.
            connect(radio, &QRadioButton::clicked, this, [this, item] {
                // Clicking the selected row again asks no check and reports nothing; the rebuild
                // restores the rows to the stored code. The lambda must return right after it,
                // since its button is then waiting to be deleted.
                if (m_selected && m_selected->codeid() == item.codeid()) {
                    rebuild();
                    return;
                }
                chooseRadio(this, item);
            });
        }
        replaceShown(m_layout, m_shown, column);
        return;
    }
    setFocusPolicy(m_options.readOnly ? Qt::NoFocus : Qt::StrongFocus);
    const bool plain = meta::find<CriterionInputMarker>(this) != nullptr;
    auto *field = new BrowserField(m_options.readOnly, plain, [this] { showBrowser(); }, this);
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(8, 2, 4, 2);
    m_display = new CodeIdDisplayField(m_codeId, CodeInputRules::isParamField(m_list), field);
    // A new display after each visit of the browser and whenever the list's kind changes.
    m_display->setProperty("displayKey", QString::number(m_counter) +
                                             (CodeInputRules::isParamField(m_list) ? QStringLiteral("true")
                                                                                   : QStringLiteral("false")));
    m_display->setToolTip(CodeInputRules::tooltip(m_options.caption, m_codeId));
    // Lets a click on the description fall through to the browser field, whose mouseReleaseEvent
    // opens the browser.
    m_display->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_display, 1);
    auto *arrow = new DropDownArrow(24, qRgb(0x61, 0x61, 0x61), field);
    arrow->setObjectName(QStringLiteral("codeBrowserArrow"));
    arrow->setCursor(Qt::PointingHandCursor);
    // The arrow takes its own clicks, so it needs its own way to the browser.
    connect(arrow, &DropDownArrow::clicked, this, [this] { showBrowser(); });
    row->addWidget(arrow);
    m_browser = field;
    replaceShown(m_layout, m_shown, field);
}

QCoro::Task<void> chooseRadio(QPointer<SimpleCodeIdInput> input, miravolt_api::CodeListItem item)
{
    if (input->m_options.willStartEdit) {
        // The check is copied into the frame because the input, and m_options with it, can be
        // destroyed while the check is waiting.
        const WillStartEdit check = input->m_options.willStartEdit;
        const bool allowed = co_await check();
        if (!input)
            co_return;
        if (!allowed) {
            // The click has already moved the mark to the new row; rebuilding from the unchanged
            // m_codeId moves it back.
            input->rebuild();
            co_return;
        }
    }
    input->selectItem(item);
}

void SimpleCodeIdInput::selectItem(const miravolt_api::CodeListItem &item)
{
    // State and display are settled before the callback. A field listener that answers with
    // setCodeId then finds the same id and stops there.
    m_selected = item;
    m_codeId = item.codeid();
    rebuild();
    if (m_onChanged)
        m_onChanged(item.codeid());
}

void SimpleCodeIdInput::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_watchFocus && m_browser)
        showBrowser();
}

QCoro::Task<void> SimpleCodeIdInput::showBrowser()
{
    QPointer<SimpleCodeIdInput> self(this);
    // A field that kept the focus could receive it again when the browser closes, and focusInEvent
    // would open the browser once more.
    clearFocus();
    if (m_options.willStartEdit) {
        const WillStartEdit check = m_options.willStartEdit;
        const bool allowed = co_await check();
        // Tests for a destroyed input first, then for a refusal. Either way the visit ends without
        // a browser and without counting.
        if (!self || !allowed)
            co_return;
    }
    CodeBrowserRequest request{.context = this,
                               .codeListId = m_codeListId,
                               .codeId = m_codeId,
                               .readOnly = m_options.readOnly,
                               .caption = m_options.caption};
    const std::optional<miravolt_api::CodeListItem> chosen = co_await showCodeFieldListBrowser(std::move(request));
    if (!self)
        co_return;
    // Cancelled visits count too: the number goes into displayKey, and the rebuild makes a new
    // display whether or not a code was chosen.
    ++m_counter;
    rebuild();
    // Unlike selectItem, this does not store the code. The display shows the new code once the
    // owner passes it back through setCodeId, as CodeIdInput does from its field listener.
    if (chosen && m_onChanged)
        m_onChanged(chosen->codeid());
}

CodeIdInput::CodeIdInput(meta::FieldState &fieldState, QWidget *parent) : QWidget(parent), m_fieldState(fieldState)
{
    setObjectName(QStringLiteral("CodeIdInput"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const meta::ValuePtr current = fieldState.getCurrentValue();
    const std::optional<record::CodeListId> id = record::CodeListId::fromParameter(
        CodeInputRules::parameterTypeOf(fieldState.field()), CodeInputRules::parameterOf(fieldState.field()), current);
    // Leaves m_input null and m_listener at -1, which the destructor relies on. The list is
    // settled here once, from the attribute and the value at this moment; later values change the
    // code but not the list.
    if (!id)
        return;
    SimpleCodeIdInput::Options options;
    options.willStartEdit = [this] { return recordFieldPreEditCheck(this, m_fieldState); };
    if (const auto form = fieldState.field().formAttribute())
        options.caption = QString::fromStdString(form->caption());
    // The look is fixed with the state at construction, while recordFieldPreEditCheck reads
    // readOnly() anew before each edit.
    options.readOnly = fieldState.readOnly();
    m_input = new SimpleCodeIdInput(
        int32Of(current), *id,
        [this](std::optional<std::int32_t> codeId) { onChanged(codeId); },
        std::move(options), this);
    layout->addWidget(m_input);
    setFocusProxy(m_input);
    m_listener = fieldState.addListener([this] { m_input->setCodeId(int32Of(m_fieldState.getCurrentValue())); });
}

void CodeIdInput::onChanged(std::optional<std::int32_t> codeId)
{
    // No code is written as a CodeValue of 0, not as a missing value.
    writeField(m_fieldState, std::make_shared<const meta::CodeValue>(codeId.value_or(0)));
}

CodeIdInput::~CodeIdInput()
{
    // The listener captures this widget and uses m_input, so it must not stay registered after the
    // widget is gone.
    if (m_listener != -1)
        m_fieldState.removeListener(m_listener);
}

// Code lists.

SimpleCodeListInput::SimpleCodeListInput(std::int32_t codeListIdValue, WillStartEdit willStartEdit, IdChanged onChanged,
                                         bool readOnly, std::string codeListName, QWidget *parent)
    : QWidget(parent), m_value(codeListIdValue), m_willStartEdit(std::move(willStartEdit)),
      m_onChanged(std::move(onChanged)), m_readOnly(readOnly), m_name(std::move(codeListName)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("SimpleCodeListInput"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Shows a drop-down without entries until the first show starts the load.
    rebuild();
}

void SimpleCodeListInput::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    loadCodeLists(this);
}

QCoro::Task<void> loadCodeLists(QPointer<SimpleCodeListInput> input)
{
    // A second call during a load returns at once, so one load is under way at a time and
    // m_loading is cleared by the call that set it.
    if (input->m_loading)
        co_return;
    input->m_loading = true;
    // Brings up the spinner, as m_loading is now set.
    input->rebuild();
    const meta::FutureValue<CodeListsPtr> all = getAllCodeLists();
    const meta::FutureValueStatePtr<CodeListsPtr> state = co_await all.stateWithValue();
    if (!input)
        co_return;
    const auto &result = state->result();
    if (result && result->isSuccess() && result->value() && *result->value()) {
        input->m_lists = CodeInputRules::listsNamed(**result->value(), input->m_name);
        // Uses m_value as it is now, after the wait, so an id set during the load is the one
        // selected.
        input->m_selected = CodeInputRules::listWithId(input->m_lists, input->m_value);
    }
    // Cleared after a failure as well; otherwise the spinner would stay. The drop-down then shows
    // the lists held before, none at a first load.
    input->m_loading = false;
    input->rebuild();
}

void SimpleCodeListInput::setCodeListIdValue(std::int32_t id)
{
    if (id == m_value)
        return;
    m_value = id;
    // An id that no kept list has clears the selection, but m_value keeps it. An id that arrives
    // before the lists is thus found by loadCodeLists later.
    m_selected = CodeInputRules::listWithId(m_lists, id);
    rebuild();
}

void SimpleCodeListInput::rebuild()
{
    // After a rebuild exactly one of the two is set: the spinner box while loading, else the
    // drop-down.
    m_combo = nullptr;
    m_spinner = nullptr;
    if (m_loading) {
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("codeListSpinner"));
        box->setFixedHeight(20);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new widgets::ProgressCircle(16, 2, QColor(), box), 0, Qt::AlignCenter);
        m_spinner = box;
        replaceShown(m_layout, m_shown, box);
        return;
    }
    ComboBox<miravolt_api::CodeList>::OnChanged changed;
    // A read-only input passes an empty handler, so changeCodeList is not reached from its
    // drop-down.
    if (!m_readOnly)
        changed = [this](std::optional<miravolt_api::CodeList> list) { changeCodeList(this, std::move(list)); };
    ComboBox<miravolt_api::CodeList>::Drawing drawing;
    drawing.itemText = [](const miravolt_api::CodeList &list) { return QString::fromStdString(list.description()); };
    m_combo = new ComboBox<miravolt_api::CodeList>(m_lists, std::move(changed), m_selected, {.inlineStyle = true},
                                                    drawing, this);
    m_combo->setFixedHeight(ComboBoxModel::boxHeight);
    replaceShown(m_layout, m_shown, m_combo);
}

QCoro::Task<void> changeCodeList(QPointer<SimpleCodeListInput> input, std::optional<miravolt_api::CodeList> list)
{
    if (input->m_willStartEdit) {
        // Copied for the same reason as in chooseRadio: the input can go away during the check.
        const WillStartEdit check = input->m_willStartEdit;
        const bool allowed = co_await check();
        if (!input || !allowed)
            co_return;
    }
    // Stored before the callback, so the id coming back through setCodeListIdValue equals m_value
    // and causes no second rebuild. Clearing the choice stores 0 and reports no id, which
    // CodeListInput writes as 0.
    input->m_selected = list;
    input->m_value = list ? list->codelistid() : 0;
    input->rebuild();
    if (input->m_onChanged)
        input->m_onChanged(list ? std::optional<std::int32_t>(list->codelistid()) : std::nullopt);
}

CodeListInput::CodeListInput(meta::FieldState &fieldState, QWidget *parent) : QWidget(parent), m_fieldState(fieldState)
{
    setObjectName(QStringLiteral("CodeListInput"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const meta::ValuePtr current = fieldState.getCurrentValue();
    const std::string parameter = CodeInputRules::parameterOf(fieldState.field());
    const std::optional<record::CodeListId> id =
        record::CodeListId::fromParameter(CodeInputRules::parameterTypeOf(fieldState.field()), parameter, current);
    if (!id)
        return;
    // The attribute's parameter serves twice: it went into the id tested above, and here it is the
    // name by which the loaded lists are filtered.
    m_input = new SimpleCodeListInput(
        int32Of(current), [this] { return recordFieldPreEditCheck(this, m_fieldState); },
        [this](std::optional<std::int32_t> listId) { onChanged(listId); },
        fieldState.readOnly(), parameter, this);
    layout->addWidget(m_input);
    // Changes of the field reach the drop-down this way, whoever made them; the equal-id test in
    // setCodeListIdValue absorbs the input's own writes.
    m_listener = fieldState.addListener([this] { m_input->setCodeListIdValue(int32Of(m_fieldState.getCurrentValue())); });
}

void CodeListInput::onChanged(std::optional<std::int32_t> listId)
{
    writeField(m_fieldState, std::make_shared<const meta::CodeListValue>(listId.value_or(0)));
}

CodeListInput::~CodeListInput()
{
    // Still -1 when the field names no code list, as no listener was registered then.
    if (m_listener != -1)
        m_fieldState.removeListener(m_listener);
}

} // namespace form

#include "moc_code_inputs.cpp"
