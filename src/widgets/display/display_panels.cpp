/*
 * Builds small composite widgets from labels, layouts and style sheets, with text styles taken
 * from the theme found through the parent widget. Two local helpers do the shared work: one
 * colours and sizes a label, the other makes a filled box. The status message is one such box, and
 * the empty-list panel overlays it with a rare animation. Sizes, colours and settings are read
 * while a widget is constructed, and nothing here updates them afterwards.
 */
#include "widgets/display/display_panels.h"

#include "widgets/display/press_gesture.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_style_sheet.h"

#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QScreen>
#include <QVBoxLayout>

namespace widgets {

namespace {

void styleLabel(QLabel *label, const TextStyle &style, const QColor &color)
{
    // Edits copies of the label's own font and palette, so the family and the other colour roles
    // stay as they were.
    QFont f = label->font();
    f.setPixelSize(style.pixelSize);
    f.setWeight(QFont::Weight(style.weight));
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QWidget *filledBox(const QString &name, const QColor &background, const QString &extra, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground, true);
    // The object name is the selector, so the rule does not spread to child widgets with other
    // names. A background alone is given by passing an empty `extra`.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; %3 }").arg(name, cssColor(background), extra));
    return box;
}

} // namespace

// Without an icon the 8-pixel gap is left out too, so the text starts at the left edge. Options
// that are not set leave the label's inherited font and colour alone.
IconAndText::IconAndText(QWidget *leadingIcon, const QString &text, TextOptions options, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(text, this))
{
    setObjectName(QStringLiteral("iconAndText"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (leadingIcon) {
        row->addWidget(leadingIcon, 0, Qt::AlignVCenter);
        row->addSpacing(8);
    }
    m_label->setWordWrap(options.softWrap);
    QFont f = m_label->font();
    if (options.pixelSize)
        f.setPixelSize(*options.pixelSize);
    if (options.weight)
        f.setWeight(QFont::Weight(*options.weight));
    m_label->setFont(f);
    if (options.color) {
        QPalette p = m_label->palette();
        p.setColor(QPalette::WindowText, *options.color);
        m_label->setPalette(p);
    }
    // Measured with the font just set: at a line spacing of 20 pixels, 3 lines allow 60, and
    // further text is cut off.
    if (options.maxLines)
        m_label->setMaximumHeight(QFontMetrics(f).lineSpacing() * *options.maxLines);
    row->addWidget(m_label, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

SimpleTextDropdownItem::SimpleTextDropdownItem(const QString &text, QWidget *icon, bool selected, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("simpleTextDropdownItem"));
    const TextStyle style = MiravoltTheme::of(parent).theme().titleSmall;
    QColor color = style.color;
    // 230 of 255 is about 90 % opacity, which slightly dims the items that are not selected.
    if (!selected)
        color.setAlpha(230);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (icon) {
        auto *item = new IconAndText(icon, text,
                                     {.pixelSize = style.pixelSize, .weight = selected ? 700 : 400, .color = color,
                                      .maxLines = 3},
                                     this);
        // The label belongs to the nested widget here and to this one in the other branch; both
        // set the pointer, as the code after them relies on it.
        m_label = item->label();
        row->addWidget(item);
    } else {
        m_label = new QLabel(text, this);
        m_label->setWordWrap(true);
        styleLabel(m_label, style.withWeight(selected ? 700 : 400), color);
        m_label->setMaximumHeight(m_label->fontMetrics().lineSpacing() * 3);
        row->addWidget(m_label);
    }
    // Starts from the font the branch above chose, so size and weight survive the added letter
    // spacing.
    QFont f = m_label->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    m_label->setFont(f);
}

QWidget *pill(const QString &text, const QColor &color, PillOptions options, QWidget *parent)
{
    // Border and fill share one colour, transparent by default, so a pill without a background
    // shows just its text.
    QWidget *box = filledBox(QStringLiteral("pill"), options.backgroundColor,
                             QStringLiteral("border: 1px solid %1; border-radius: 5px;").arg(cssColor(options.backgroundColor)),
                             parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(15, 0, 15, 0);
    const TextStyle style = MiravoltTheme::of(parent).theme().titleMedium;
    if (options.leadingIcon) {
        auto *item = new IconAndText(options.leadingIcon, text,
                                     {.pixelSize = style.pixelSize, .weight = style.weight, .color = color}, box);
        row->addWidget(item);
    } else {
        auto *label = new QLabel(text, box);
        styleLabel(label, style, color);
        row->addWidget(label);
    }
    // Makes the size hint the upper limit, so a layout with spare room does not stretch the pill.
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return box;
}

QWidget *statusMessage(const QString &text, StatusMessageOptions options, QWidget *parent)
{
    QWidget *box = filledBox(QStringLiteral("statusMessage"), options.backgroundColor, QString(), parent);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    // This stretch and the one at the end keep the message and subtitle centred vertically; the
    // pair in the inner row does the same horizontally.
    column->addStretch(1);
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    line->addStretch(1);
    if (options.leadingIcon) {
        line->addWidget(options.leadingIcon, 0, Qt::AlignVCenter);
    }
    const ThemeData theme = MiravoltTheme::of(parent).theme();
    auto *label = new QLabel(text, box);
    label->setObjectName(QStringLiteral("message"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    styleLabel(label, theme.titleMedium, options.color);
    line->addWidget(label);
    line->addStretch(1);
    column->addLayout(line);
    if (options.subtitle) {
        auto *subtitle = new QLabel(*options.subtitle, box);
        subtitle->setObjectName(QStringLiteral("subtitle"));
        subtitle->setAlignment(Qt::AlignCenter);
        subtitle->setWordWrap(true);
        QColor faded = options.color;
        // Scales the alpha instead of replacing it: an opaque colour gives 0.5, one at 0.8 gives
        // 0.4.
        faded.setAlphaF(faded.alphaF() * 0.5f);
        styleLabel(subtitle, theme.bodyMedium, faded);
        column->addWidget(subtitle);
    }
    column->addStretch(1);
    // Without a callback no gesture is created. The box is the connection's context, so the
    // callback is not called once the box is gone.
    if (options.onTap) {
        auto *gesture = new PressGesture(box);
        QObject::connect(gesture, &PressGesture::tapped, box, options.onTap);
    }
    return box;
}

bool shouldShowAnt(const QString &text, int draw)
{
    // The comparison is exact, so a different wording or a translated text never shows the ant.
    return text == QLatin1String("No records found") && draw == 0;
}

RandomSource defaultRandomSource()
{
    // The bound itself is excluded: a bound of 1000 yields 0 to 999.
    return [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
}

NoRecords::NoRecords(bool shrinkWrap, const RandomSource &random, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("noRecords"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const QString text = QStringLiteral("No records found");
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    // The message and the ant share cell (0, 0) and so overlap; the ant is created later and is
    // drawn on top.
    grid->addWidget(statusMessage(text, {.backgroundColor = QColor::fromRgba(0xFFCFD8DC)}, content), 0, 0);
    // Drawn once per panel, a chance of 1 in 1000 that holds for its lifetime. A source that
    // returns 0 forces the ant. The source must be callable, since an empty std::function throws
    // here.
    if (shouldShowAnt(text, random(1000))) {
        m_ant = new QLabel(content);
        m_ant->setObjectName(QStringLiteral("ant"));
        auto *movie = new QMovie(QStringLiteral(":/images/icons/ant.gif"), QByteArray(), m_ant);
        m_ant->setMovie(movie);
        movie->start();
        grid->addWidget(m_ant, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Row 1 is empty and takes the spare height, which keeps the message at its own height at the
    // top. With `shrinkWrap` the message's row gets that height instead.
    if (!shrinkWrap)
        grid->setRowStretch(1, 1);
    setWidget(content);
}

NoRecords *noRecords(bool shrinkWrap, QWidget *parent)
{
    return new NoRecords(shrinkWrap, defaultRandomSource(), parent);
}

BlockQuote::BlockQuote(QWidget *text, const QColor &color, std::optional<QMargins> outerPadding,
                       std::optional<QMargins> innerPadding, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("blockQuote"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(outerPadding.value_or(QMargins(15, 0, 15, 0)));
    QWidget *quote = filledBox(QStringLiteral("quote"), QColor::fromRgba(0x00000000),
                               QStringLiteral("border-left: 4px solid %1;").arg(cssColor(color)), this);
    auto *inner = new QHBoxLayout(quote);
    // The border stands inside the box: the padding starts after it.
    QMargins padding = innerPadding.value_or(QMargins(15, 5, 0, 5));
    // The default left padding of 15 becomes 19 with the 4-pixel border. A caller's own padding is
    // shifted in the same way.
    padding.setLeft(padding.left() + 4);
    inner->setContentsMargins(padding);
    inner->addWidget(text);
    outer->addWidget(quote);
}

BorderWrapper::BorderWrapper(QWidget *child, const QColor &borderColor, const QColor &backgroundColor, QWidget *parent)
    : QWidget(parent), m_border(borderColor), m_background(backgroundColor)
{
    setObjectName(QStringLiteral("borderWrapper"));
    auto *layout = new QHBoxLayout(this);
    // Keeps the child clear of the 1.5-pixel border painted around it.
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(child);
}

void BorderWrapper::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_border, 1.5));
    p.setBrush(m_background);
    // A pen is centred on its path, so the rectangle is inset by half of 1.5. In a 100-pixel width
    // the path runs from 0.75 to 99.25 and the stroke stays within 0 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
}

void BorderWrapper::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The mask is a fixed shape, so it has to be rebuilt for each new size. It clips the child as
    // well as the painted background, which painting alone could not do.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 3, 3);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

std::optional<int> conditionalTopPadding(QSize screen, bool desktopLayout)
{
    // A square screen counts as not wider. 1920 by 1080 gives 25, or 0 with the desktop layout,
    // while 1080 by 1920 gives no value.
    if (screen.width() <= screen.height())
        return std::nullopt;
    return desktopLayout ? 0 : 25;
}

ApplyConditionalPadding::ApplyConditionalPadding(QWidget *child, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("applyConditionalPadding"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    const QScreen *screen = this->screen();
    // Without a screen the default QSize is -1 by -1, which is not wider than high and so gives no
    // padding.
    const QSize size = screen ? screen->size() : QSize();
    // An unset setting counts as the desktop layout being off, and a missing padding becomes a
    // margin of 0.
    layout->setContentsMargins(0, conditionalTopPadding(size, meta::getSetting(&meta::enableDesktopLayout).value_or(false))
                                      .value_or(0),
                               0, 0);
    layout->addWidget(child);
}

int ApplyConditionalPadding::topPadding() const
{
    // Read back from the layout, so there is no second copy to keep in step.
    return layout()->contentsMargins().top();
}

QString defaultInputBorder(bool dark)
{
    // Returns bare declarations without a selector, so the caller decides which widget they apply
    // to.
    return QStringLiteral("background: %1; border: none; border-bottom: 1px solid %2;")
        .arg(cssColor(dark ? QColor(0, 0, 0) : QColor(255, 255, 255)), cssColor(QColor(0, 0, 0, 31)));
}

QWidget *AddSpacing(int height, QWidget *parent)
{
    auto *box = new QWidget(parent);
    // Fixes the height alone; the width is left to the surrounding layout.
    box->setFixedHeight(height);
    return box;
}

} // namespace widgets

#include "moc_display_panels.cpp"
