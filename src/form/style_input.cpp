/*
 * Shows the style value of one record field as a button or a framed preview, and writes back the
 * style chosen in a picker. A notification from the field state runs rebuild(), which compares the
 * new preview, read-only flag and style text with those last shown and replaces the child widget
 * only on a difference. A click or tap goes through openPicker() to the coroutine pickStyle(),
 * which hands the chosen style to write(). The picker and the preview builder are shared by the
 * whole process: without a picker a tap has no effect, and without a builder the view paints a
 * simpler picture itself.
 */
#include "form/style_input.h"

#include "form/style_picker.h"
#include "form/theme_stand_in.h"
#include "widgets/theme/miravolt_theme.h"
#include "form/field_write.h"
#include "meta/metadata/field.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/metadata/object_type_names.h"
#include "meta/records/field_state.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/values/style_value.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>


namespace form {

namespace {

// The static inside the function is made at first use, so code that runs during start-up can
// already install a picker. The reference returned lets setStylePicker() replace it in place.
std::shared_ptr<StylePicker> &installedPicker()
{
    static std::shared_ptr<StylePicker> picker;
    return picker;
}

StylePreviewBuilder &installedPreviewBuilder()
{
    static StylePreviewBuilder builder;
    return builder;
}

// Copies the style out of the value's payload. A payload that is no wire message, or a message of
// another type, gives a default Style; the value pointer itself must not be null.
miravolt_api::Style styleOf(const meta::ValuePtr &value)
{
    const meta::LooseValue payload = value->loosePayload();
    if (const auto *message = std::get_if<meta::WireMessage>(&payload)) {
        if (const auto *style = dynamic_cast<const miravolt_api::Style *>(message->get()))
            return *style;
    }
    return {};
}

// Paints one preview in the 40-high frame; a tap anywhere opens the picker.
class StylePreviewView final : public QWidget {
public:
    StylePreviewView(StylePreview preview, const miravolt_api::Style &style, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_preview(std::move(preview)), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("stylePreview"));
        const bool shape = m_preview.kind == StylePreview::Kind::Shape;
        // 200 is the height of the canvas that paintEvent() draws for a shape.
        setMinimumHeight(shape ? 200 : 40);
        setContentsMargins(8, 0, 8, 0);
        // The map's previews of shape and complete styles replace the stand-in painting.
        const bool composite = m_preview.kind == StylePreview::Kind::Composite;
        if ((shape || composite) && stylePreviewBuilder()) {
            if (QWidget *drawn = stylePreviewBuilder()(style, composite, this)) {
                // Mouse events fall through the drawn widget to this view; otherwise a tap on the
                // drawing would not reach mouseReleaseEvent().
                drawn->setAttribute(Qt::WA_TransparentForMouseEvents);
                auto *row = new QHBoxLayout(this);
                row->setContentsMargins(8, 0, 8, 0);
                row->addWidget(drawn, 0, Qt::AlignLeft | Qt::AlignVCenter);
                row->addStretch(1);
                m_drawn = drawn;
            }
        }
    }
    QWidget *drawn() const { return m_drawn; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_drawn)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect area = contentsRect();
        switch (m_preview.kind) {
        case StylePreview::Kind::Line: {
            // The width is cut to whole pixels and kept at 1 or more, so a line of width 0 still
            // shows as a thin bar.
            const int height = std::max(1, int(m_preview.lineWidth));
            const QRect bar(area.left(), area.center().y() - height / 2, 200, height);
            painter.fillRect(bar, QColor::fromRgba(m_preview.lineColour));
            painter.setPen(widgets::MiravoltTheme::of(this).focusedTextColor());
            // QRect::right() is the last column inside the bar, so 1 steps past it and 10 is the
            // gap. With the left margin of 8 the bar covers columns 8 to 207 and the text starts
            // at 218.
            painter.drawText(QRect(bar.right() + 1 + 10, area.top(), area.width(), area.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, m_preview.pointsText);
            break;
        }
        case StylePreview::Kind::Icon: {
            // A preview of this kind must carry an icon, as it is read without a check. Its glyph
            // and colour may be missing: then no character is drawn, or the theme's text colour is
            // used.
            const meta::Icon &icon = *m_preview.icon;
            QFont font(QString::fromStdString(icon.glyph && icon.glyph->fontFamily ? *icon.glyph->fontFamily : ""));
            font.setPixelSize(26);
            painter.setFont(font);
            painter.setPen(icon.color ? QColor::fromRgba(icon.color->argb()) : widgets::MiravoltTheme::of(this).focusedTextColor());
            // The code point is converted from UCS-4 because one above 0xFFFF does not fit in a
            // single QChar and becomes a surrogate pair.
            painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                             icon.glyph ? QString::fromUcs4(std::u32string(1, char32_t(icon.glyph->codePoint)).c_str(), 1) : QString());
            break;
        }
        case StylePreview::Kind::ObjectTypeIcon: {
            // Stand-in for the object-type icon: the type's initial in a 26-pixel disc.
            const QRect disc(area.left(), area.center().y() - 13, 26, 26);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_preview.completed ? QColor::fromRgba(theme::grey500) : widgets::MiravoltTheme::of(this).theme().primaryColor);
            painter.drawEllipse(disc);
            painter.setPen(Qt::white);
            const std::string name = meta::objectTypeName(m_preview.objectType);
            // An empty type name gives an empty string here and leaves a bare disc, as substr()
            // accepts position 0 at the end.
            painter.drawText(disc, Qt::AlignCenter, QString::fromStdString(name.substr(0, 1)));
            break;
        }
        case StylePreview::Kind::Shape: {
            const QRect canvas(area.left(), area.top(), 100, 200);
            painter.setPen(QPen(QColor::fromRgba(m_preview.lineColour), m_preview.lineWidth));
            painter.setBrush(QColor::fromRgba(m_preview.fillColour));
            // The pen is centred on the rectangle's edge, so half the outline falls outside it.
            // The inset of 2 keeps outlines up to about 4 wide within the canvas.
            painter.drawRect(canvas.adjusted(2, 2, -2, -2));
            break;
        }
        case StylePreview::Kind::Composite: {
            const QRect box(area.left(), area.center().y() - 20, 200, 40);
            painter.setPen(QPen(QColor::fromRgba(m_preview.lineColour), 2));
            painter.setBrush(QColor::fromRgba(m_preview.fillColour));
            painter.drawRect(box.adjusted(1, 1, -1, -1));
            break;
        }
        case StylePreview::Kind::Text:
            painter.setPen(widgets::MiravoltTheme::of(this).focusedTextColor());
            painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, m_preview.text);
            break;
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the view, after the pointer was dragged away, does not count as a tap.
        if (m_onTap && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    StylePreview m_preview;
    std::function<void()> m_onTap;
    // Null while paintEvent() has to draw the preview itself.
    QWidget *m_drawn = nullptr;
};

// The parameters are taken by value because the coroutine outlives the call that started it. The
// widget may be destroyed while the picker is open; `input` is then null and `write`, which holds
// a plain pointer to the widget, must not be called. No choice (an empty optional) leaves the
// field as it was.
QCoro::Task<void> pickStyle(QPointer<StyleInput> input, StylePickerRequest request,
                            std::function<void(const miravolt_api::Style &)> write)
{
    StylePicker *picker = stylePicker();
    if (!picker)
        co_return;
    const std::optional<miravolt_api::Style> chosen = co_await picker->layerPicker(input, std::move(request));
    if (input && chosen)
        write(*chosen);
}

} // namespace

StylePicker *stylePicker() { return installedPicker().get(); }

// Returns the picker installed before, so a caller can put it back later. Passing null removes the
// picker.
std::shared_ptr<StylePicker> setStylePicker(std::shared_ptr<StylePicker> picker)
{
    std::shared_ptr<StylePicker> previous = std::move(installedPicker());
    installedPicker() = std::move(picker);
    return previous;
}

const StylePreviewBuilder &stylePreviewBuilder() { return installedPreviewBuilder(); }

// A new builder reaches only the views made after this call, since StylePreviewView asks for it in
// its constructor alone.
StylePreviewBuilder setStylePreviewBuilder(StylePreviewBuilder builder)
{
    StylePreviewBuilder previous = std::move(installedPreviewBuilder());
    installedPreviewBuilder() = std::move(builder);
    return previous;
}

StyleInput::StyleInput(meta::FieldState &fieldState, QWidget *parent) : QWidget(parent), m_fieldState(fieldState)
{
    setObjectName(QStringLiteral("StyleInput"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // rebuild() adds its child to layout(), so the layout has to exist by now.
    rebuild();
    m_listener = m_fieldState.addListener([this] { rebuild(); });
}

// The listener holds a plain pointer to this widget and has to go with it. The field state is kept
// by reference and used here, so it must outlive the widget.
StyleInput::~StyleInput() { m_fieldState.removeListener(m_listener); }

StylePreview StyleInput::preview() const
{
    const auto form = m_fieldState.field().formAttribute();
    const auto object = m_fieldState.field().objectAttribute();
    // A field without an object attribute leaves the input type unset and passes an empty path to
    // the rules.
    std::optional<std::string> inputType;
    if (object && object->metadata().inputType)
        inputType = object->metadata().inputType;
    return StylePreviewRules::preview(styleOf(m_fieldState.getCurrentValue()), inputType,
                                      object ? object->path() : std::string(),
                                      StylePreviewRules::objectTypeOf(m_fieldState.field()));
}

// An unset desktop setting counts as false. The answer is worked out at each call, so a changed
// setting applies to the next picker opened.
bool StyleInput::isSelectorDialog() const
{
    return StylePreviewRules::isSelectorDialog(meta::getSetting(&meta::enableDesktopLayout).value_or(false),
                                               meta::find<AppDrawerMarker>(this) != nullptr);
}

void StyleInput::rebuild()
{
    const StylePreview next = preview();
    const bool readOnly = m_fieldState.readOnly();
    const miravolt_api::Style style = styleOf(m_fieldState.getCurrentValue());
    // The drawn previews of shape and complete styles show every field of the style.
    const bool drawn = next.kind == StylePreview::Kind::Shape || next.kind == StylePreview::Kind::Composite;
    // Comparing the text catches a change in a style field that the preview itself does not carry.
    // For the other kinds it stays empty, so such a change does not replace their widget.
    const std::string styleText = drawn ? style.DebugString() : std::string();
    // Other fields of the record change too: only a changed preview is shown again.
    if (m_previewShown == next && m_readOnlyShown == readOnly && m_styleTextShown == styleText)
        return;
    m_styleTextShown = styleText;
    // Has to be worked out before m_previewShown is overwritten. The first build, and a change of
    // only the read-only flag or the style text, swap the widget without a fade.
    const bool fade = m_previewShown && !(*m_previewShown == next);
    m_previewShown = next;
    m_readOnlyShown = readOnly;
    // The old child may still be inside its own click or tap handler when a write leads here, so
    // its deletion waits for the event loop. Hidden at once, it takes no room in the layout beside
    // its successor.
    if (m_shown) {
        m_shown->hide();
        m_shown->deleteLater();
    }
    if (!next.framed) {
        auto *button = new QPushButton(next.text, this);
        button->setObjectName(QStringLiteral("styleButton"));
        button->setFlat(true);
        button->setMinimumHeight(48);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
        button->setEnabled(!readOnly);
        connect(button, &QPushButton::clicked, this, &StyleInput::openPicker);
        m_shown = button;
    } else {
        auto *view = new StylePreviewView(next, style, [this] { openPicker(); }, this);
        // Unlike the button, the view stays enabled when read-only and changes only its pointer;
        // openPicker() is what turns the tap away.
        view->setCursor(readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
        m_shown = view;
    }
    layout()->addWidget(m_shown);
    if (fade) {
        auto *effect = new QGraphicsOpacityEffect(m_shown);
        m_shown->setGraphicsEffect(effect);
        // As a child of m_shown the animation goes when the widget does, and finishFade() can find
        // it. After 300 ms it deletes itself, while the effect stays on at full opacity.
        auto *animation = new QPropertyAnimation(effect, "opacity", m_shown);
        animation->setDuration(300);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Ends a running fade at once; does nothing for a child that was shown without one.
void StyleInput::finishFade()
{
    if (m_shown && m_shown->graphicsEffect()) {
        // Moving an animation to its end sets the opacity to 1 and stops it, which also schedules
        // its deletion. This comes before the effect is removed, because
        // setGraphicsEffect(nullptr) deletes the object being animated.
        for (auto *animation : m_shown->findChildren<QPropertyAnimation *>())
            animation->setCurrentTime(animation->duration());
        m_shown->setGraphicsEffect(nullptr);
    }
}

void StyleInput::openPicker()
{
    // A locked, completed or saving record keeps its style.
    if (m_fieldState.readOnly())
        return;
    StylePickerRequest request{m_fieldState.field().formAttribute(), styleOf(m_fieldState.initialValue()),
                               isSelectorDialog(), StylePreviewRules::objectTypeOf(m_fieldState.field()),
                               styleOf(m_fieldState.getCurrentValue())};
    // The task is not awaited: a QCoro task starts at once and runs on after its Task object is
    // dropped. The plain `this` in the callback relies on the check of `input` in pickStyle().
    pickStyle(this, std::move(request), [this](const miravolt_api::Style &style) { write(style); });
}

void StyleInput::write(const miravolt_api::Style &style)
{
    // The style is copied into a value of its own, because the reference points into the frame of
    // pickStyle(), which ends soon after.
    writeField(m_fieldState,
               std::make_shared<const meta::StyleValue>(std::make_shared<const miravolt_api::Style>(style)));
}

} // namespace form

#include "moc_style_input.cpp"
