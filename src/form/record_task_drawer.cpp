#include "form/record_task_drawer.h"

#include "form/formatted_text.h"
#include "form/record_form.h"

#include "api/helpers/info_notification.h"
#include "api/session/deployment_configuration.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/results/stack_trace.h"
#include "meta/runtime/assets.h"
#include "meta/runtime/provider.h"
#include "platform/url_launcher.h"
#include "record/object_state.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/form_group_colors.h"
#include "widgets/theme/miravolt_theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace form {

namespace {

using Command = TaskDrawerModel::Command;

constexpr int kRowHeight = 32;
constexpr int kCellHeight = 40;
constexpr int kBottomTileHeight = 48;
constexpr char32_t kFontAwesomeBook = 0xF02D;

QFont weighted(const QWidget *widget, QFont::Weight weight, std::optional<int> pixelSize = std::nullopt)
{
    QFont font = widget->font();
    font.setWeight(weight);
    if (pixelSize)
        font.setPixelSize(*pixelSize);
    return font;
}

QPixmap withOpacity(const QPixmap &source, double opacity)
{
    QPixmap result(source.size());
    result.setDevicePixelRatio(source.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(opacity);
    painter.drawPixmap(0, 0, source);
    return result;
}

std::optional<widgets::Glyph> glyphOf(const record::RecordCommandIcon &icon)
{
    if (icon.glyph && icon.glyph->glyph) {
        const meta::IconGlyph &glyph = *icon.glyph->glyph;
        const bool awesome = glyph.fontFamily && QString::fromStdString(*glyph.fontFamily).contains(QLatin1String("FontAwesome"));
        if (awesome)
            return widgets::fontAwesomeGlyph(static_cast<char32_t>(glyph.codePoint));
        return widgets::Glyph{widgets::IconFont::Material, static_cast<char32_t>(glyph.codePoint)};
    }
    if (!icon.materialName.empty())
        return widgets::materialGlyph(QString::fromStdString(icon.materialName));
    return std::nullopt;
}

// The image asset `path` decoded and scaled into a square of `size`; a null pixmap when the
// assets hold none. Kept in the pixmap cache: each row and tile of a drawer drawn again decoded
// its PNG anew.
QPixmap scaledImageAsset(const std::string &path, int size)
{
    const QString name = QString::fromStdString(path);
    const QString key = QStringLiteral("taskDrawerIcon:%1@%2").arg(name).arg(size);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    try {
        pixmap.loadFromData(meta::readAsset(name));
    } catch (const meta::AssetNotFound &) {
        return {};
    }
    pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// The pixmap of a row's or tile's icon; a null pixmap for none. A glyph is greyed when
// disabled, unless `disabledOpacity` is given; an image is drawn at half opacity.
QPixmap commandPixmap(const QWidget *widget, const record::RecordCommandIcon &icon, int size, bool enabled,
                      std::optional<double> disabledOpacity = std::nullopt)
{
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(widget);
    if (const std::optional<widgets::Glyph> glyph = glyphOf(icon)) {
        QColor colour = widget->palette().color(QPalette::Active, QPalette::WindowText);
        if (icon.glyph && icon.glyph->color)
            colour = QColor::fromRgba(icon.glyph->color->argb());
        if (!enabled && !disabledOpacity)
            colour = theme.disabledColor();
        const QPixmap pixmap = widgets::glyphPixmap(*glyph, size, colour);
        return enabled || !disabledOpacity ? pixmap : withOpacity(pixmap, *disabledOpacity);
    }
    if (!icon.imageAsset.empty()) {
        const QPixmap pixmap = scaledImageAsset(icon.imageAsset, size);
        if (pixmap.isNull())
            return {};
        return enabled ? pixmap : withOpacity(pixmap, disabledOpacity.value_or(0.5));
    }
    return {};
}

QPixmap glyphPixmap(const QWidget *widget, const widgets::Glyph &glyph, int size, bool enabled,
                    double disabledOpacity = 1.0)
{
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(widget);
    const QColor colour = enabled ? widget->palette().color(QPalette::Active, QPalette::WindowText) : theme.disabledColor();
    const QPixmap pixmap = widgets::glyphPixmap(glyph, size, colour);
    return enabled || disabledOpacity >= 1.0 ? pixmap : withOpacity(pixmap, disabledOpacity);
}

// A one-line text cut with an ellipsis at the widget's width.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // A command that cannot be tapped reads greyed, whatever palette its row was given.
        painter.setPen(isEnabled() ? palette().color(QPalette::Active, foregroundRole())
                                   : widgets::MiravoltTheme::of(this).disabledColor());
        painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// A text written from top to bottom (a quarter turn clockwise).
class VerticalText final : public QWidget {
public:
    VerticalText(QString text, QColor colour, QWidget *parent) : QWidget(parent), m_text(std::move(text)), m_colour(colour)
    {
        setFont(weighted(this, QFont::Bold, 12));
        const QFontMetrics metrics(font());
        setFixedSize(metrics.height(), metrics.horizontalAdvance(m_text) + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(m_colour);
        painter.translate(width(), 0);
        painter.rotate(90);
        painter.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor m_colour;
};

// The collapsed section header: a block in the section's colour with its top-right corner
// rounded and the name written from top to bottom.
class SectionBlock final : public QWidget {
public:
    SectionBlock(const QString &formId, const QString &name, QWidget *parent)
        : QWidget(parent), m_colour(widgets::getColorForObjectType(formId))
    {
        setFixedHeight(75);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 6, 0, 6);
        auto *text = new VerticalText(name, widgets::getGroupTextColorForObjectType(formId), this);
        text->setMaximumHeight(63);
        layout->addWidget(text, 0, Qt::AlignHCenter | Qt::AlignTop);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(subGroupShape(rect()), m_colour);
    }

private:
    QColor m_colour;
};

// What a tile paints of its own: its background while the pointer is on it, and a line along
// its bottom.
struct TileLook {
    std::optional<QColor> hover;
    std::optional<QColor> bottomBorder;
};

// A tile's button paints its look itself, as a style sheet of "border: none", a bottom border
// and a hover background would: a style sheet of its own on each tile made every draw of the
// list polish each tile and its labels through the style sheet machinery.
class TileButton final : public QToolButton {
public:
    TileButton(TileLook look, QWidget *parent) : QToolButton(parent), m_look(look) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_look.hover && isEnabled() && underMouse())
            painter.fillRect(rect(), *m_look.hover);
        if (m_look.bottomBorder)
            painter.fillRect(QRect(0, height() - 1, width(), 1), *m_look.bottomBorder);
    }

private:
    TileLook m_look;
};

// A flat button holding an icon box and, when given, an elided caption; a tile with `look`.
QToolButton *flatButton(const QString &objectName, const QPixmap &icon, int iconBox, int indent, int gap,
                        const QString &caption, std::optional<QFont> font, bool enabled, int height, QWidget *parent,
                        std::optional<TileLook> look = std::nullopt)
{
    QToolButton *button = look ? new TileButton(*look, parent) : new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedHeight(height);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setEnabled(enabled);
    button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(indent, 0, 8, 0);
    layout->setSpacing(gap);
    auto *iconLabel = new QLabel(button);
    iconLabel->setObjectName(QStringLiteral("icon"));
    iconLabel->setFixedSize(iconBox, iconBox);
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!icon.isNull())
        iconLabel->setPixmap(icon);
    layout->addWidget(iconLabel);
    if (!caption.isNull()) {
        auto *label = new ElidedLabel(caption, button);
        label->setObjectName(QStringLiteral("caption"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (font)
            label->setFont(*font);
        layout->addWidget(label, 1);
    } else {
        layout->setAlignment(iconLabel, Qt::AlignCenter);
    }
    return button;
}

// A widget a tap may still be on its way through: out of the list at once, deleted on the next
// turn. It waits in a hidden holder of the drawer's own, in the same window: a widget taken out
// of its window walks the window's whole focus chain (each tile of a list drawn again did, a
// quarter of the turn on a record page). Its names go, so that no search of the drawer by name
// meets it meanwhile.
void discard(QWidget *drawer, QWidget *widget)
{
    if (!widget)
        return;
    widget->setObjectName(QString());
    for (QObject *part : widget->findChildren<QObject *>())
        part->setObjectName(QString());
    static const QString holderName = QStringLiteral("discardedTaskParts");
    auto *holder = drawer->findChild<QWidget *>(holderName, Qt::FindDirectChildrenOnly);
    if (!holder) {
        holder = new QWidget(drawer);
        holder->setObjectName(holderName);
        holder->hide();
    }
    widget->hide();
    widget->setParent(holder);
    widget->deleteLater();
}

// Starts the command and reports an exception thrown while starting it as a record error of
// the caller's record. Holds copies only: the drawer may be gone by then.
QCoro::Task<void> startCommand(Command command, QPointer<QObject> context, record::CallerParameters parameters,
                               QPointer<record::RecordController> controller)
{
    const meta::RecordKey key = parameters.recordKey;
    try {
        co_await record::runCommand(command, context.data(), std::move(parameters), controller.data());
    } catch (const std::exception &exception) {
        meta::sendRecordErrorAlwaysShown(key, std::make_shared<const meta::Err>(
                                                  meta::Err::forException(exception, meta::StackTrace::current())));
    }
}

QCoro::Task<void> launchExternal(QUrl url, QString link)
{
    platform::UrlLauncher &launcher = platform::urlLauncher();
    const bool can = co_await launcher.canLaunch(url);
    const bool launched = can && co_await launcher.launch(url);
    if (!launched)
        api::sendInfoNotification({couldNotLaunchMessage(link), true});
}

} // namespace

RecordTaskDrawer::RecordTaskDrawer(record::RecordController::Ptr controller, bool forMultipleSelection, QWidget *parent)
    : QWidget(parent),
      m_controller(std::move(controller)),
      m_selection(parent ? meta::find<record::SelectionSource>(parent) : nullptr),
      m_model(record::CallerParameters{m_controller->recordKey(), meta::Record::empty(m_controller->recordKey()),
                                       std::nullopt, m_controller.get(), this},
              forMultipleSelection),
      m_hover(this)
{
    setObjectName(QStringLiteral("RecordTaskDrawer"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("taskList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setPalette(white);
    m_scroll->viewport()->setPalette(white);
    m_scroll->viewport()->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    m_collapsed = isTaskDrawerCollapsed();
    setFixedWidth(qRound(kTaskDrawerWidth().value()));
    connect(&kTaskDrawerWidth(), &widgets::ObservableReal::changed, this, [this](double width) { onWidthChanged(width); });
    connect(&widgets::menuListWidth(), &widgets::ObservableReal::changed, this, [this] {
        // Before the first draw the tile is made with the list.
        if (!m_bottomTile)
            return;
        discard(this, m_bottomTile);
        m_bottomTile = buildBottomTile();
        placeBottomTile();
    });

    m_drawTimer.setSingleShot(true);
    m_drawTimer.setInterval(0);
    connect(&m_drawTimer, &QTimer::timeout, this, [this] {
        // The first time lets the pass it came in end: the page's work posted after the notice
        // and the timers due behind it run first, and the draw comes in the next pass.
        m_drawPassWaited = !m_drawPassWaited;
        if (m_drawPassWaited)
            m_drawTimer.start();
        else
            drawInItsTurn();
    });

    QPointer<RecordTaskDrawer> self(this);
    m_subscription = m_controller->subscribe([self] {
        if (self)
            self->refresh();
    });
    if (m_selection)
        connect(m_selection, &record::SelectionSource::selectionChanged, this, [this] { onSelectionChanged(); });
    refresh();
}

RecordTaskDrawer::~RecordTaskDrawer()
{
    m_hover.dispose();
    m_controller->unsubscribe(m_subscription);
}

void RecordTaskDrawer::assignCallerParameters()
{
    const meta::RecordStatePtr state = m_controller->currentState();
    const auto *object = dynamic_cast<const record::ObjectRecordState *>(state.get());
    const meta::Record record = object ? object->record() : meta::Record::empty(m_controller->recordKey());
    m_model.setParameters(record::CallerParameters{
        record.recordKey(), record, m_selection ? m_selection->currentFilter() : std::nullopt, m_controller.get(), this});
}

void RecordTaskDrawer::loadLinkTemplates()
{
    m_hyperlinks = recordHyperlinks(m_model.parameters().record);
}

void RecordTaskDrawer::updateCommands()
{
    const record::RecordModel *recordModel = m_controller->model();
    TaskDrawerPage page;
    if (m_selection) {
        page.pageType = m_selection->currentPageObjectType();
        page.hasSelectedKeys = m_selection->hasSelectedKeys();
    }
    m_model.update(recordModel ? recordModel->commands() : TaskDrawerModel::Commands{}, page);
}

void RecordTaskDrawer::updateModel()
{
    m_modelDue = false;
    m_selectionInputs = selectionInputs();
    assignCallerParameters();
    loadLinkTemplates();
    updateCommands();
}

void RecordTaskDrawer::refresh()
{
    // Nothing is drawn yet (the drawer was just made): the commands are worked out with the
    // list, in its turn.
    if (!m_listLayout) {
        m_modelDue = true;
        askForDraw();
        return;
    }
    updateModel();
    // The drawer's turn draws what the model has then.
    if (m_turn.due())
        return;
    // A record change mostly leaves the drawer as it was, or changes only what some rows read
    // or whether they can be tapped: those rows change in place, at once, and a tap on its way
    // through them acts as they read now. Rows and tiles to make wait for a turn of their own.
    const TaskDrawerLook look = m_model.look(m_collapsed, m_hyperlinks);
    if (look.sameLayout(m_look)) {
        if (!(look == m_look))
            updateInPlace(look);
        return;
    }
    askForDraw();
}

void RecordTaskDrawer::askForDraw()
{
    if (!m_turn.ask())
        return;
    m_drawTimer.start();
}

void RecordTaskDrawer::drawNow()
{
    m_drawTimer.stop();
    m_drawPassWaited = false;
    drawInItsTurn();
}

void RecordTaskDrawer::drawInItsTurn()
{
    if (!m_turn.take())
        return;
    if (m_modelDue)
        updateModel();
    if (!m_bottomTile) {
        m_bottomTile = buildBottomTile();
        placeBottomTile();
    }
    const TaskDrawerLook look = m_model.look(m_collapsed, m_hyperlinks);
    if (m_listLayout && look.sameLayout(m_look)) {
        if (!(look == m_look))
            updateInPlace(look);
        m_turn.drawn();
    } else if (m_listLayout && look.collapsed == m_look.collapsed && look.typeHeader == m_look.typeHeader) {
        redrawChanged(look);
    } else {
        draw();
    }
}

std::optional<TaskDrawerModel::Command> RecordTaskDrawer::offeredCommand(const std::string &id) const
{
    for (const auto *rows : {&m_look.newRows, &m_look.logBookRows, &m_look.otherTiles, &m_look.sectionTiles})
        for (const TaskDrawerLook::Row &row : *rows)
            if (row.command.id == id)
                return row.enabled ? std::optional<Command>(row.command) : std::nullopt;
    return std::nullopt;
}

RecordTaskDrawer::Tap RecordTaskDrawer::takeTap(int list)
{
    // A tap on its way through a list drawn over does nothing.
    if (list <= 0 || list != m_turn.list())
        return Tap::None;
    if (!m_turn.due())
        return Tap::AsShown;
    // The rows shown are the record's before: the drawer is drawn now, and the tap acts as the
    // drawer then offers.
    drawNow();
    return Tap::AsRedrawn;
}

std::function<void()> RecordTaskDrawer::whenShown(Command command, bool fromGroup)
{
    return [this, list = m_turn.list(), command = std::move(command), fromGroup] {
        const auto runIt = [&](const Command &shown) { fromGroup ? runFromGroup(shown) : run(shown); };
        switch (takeTap(list)) {
        case Tap::None: return;
        case Tap::AsShown: runIt(command); return;
        case Tap::AsRedrawn:
            if (const std::optional<Command> offered = offeredCommand(command.id))
                runIt(*offered);
            return;
        }
    };
}

std::function<void()> RecordTaskDrawer::whenShown(QString link)
{
    return [this, list = m_turn.list(), link = std::move(link)] {
        const Tap tap = takeTap(list);
        const auto offered = [&] {
            return std::any_of(m_look.links.begin(), m_look.links.end(), [&](const TaskDrawerLook::Link &shown) {
                return shown.enabled && QString::fromStdString(shown.link) == link;
            });
        };
        if (tap == Tap::AsShown || (tap == Tap::AsRedrawn && offered()))
            openHyperlink(link);
    };
}

namespace {

// Puts `parts` into `layout` from `at` on in their order, each taken from its old place there
// first when it stands elsewhere, and shows them.
void arrange(QBoxLayout *layout, int at, const std::vector<QWidget *> &parts)
{
    for (QWidget *part : parts) {
        if (layout->indexOf(part) != at) {
            layout->removeWidget(part);
            layout->insertWidget(at, part);
        }
        part->show();
        ++at;
    }
}

// The command buttons `layout` holds from `from` on, each with the row of `drawn` it shows.
std::vector<std::pair<TaskDrawerLook::Row, QPointer<QToolButton>>>
drawnButtons(QLayout *layout, int from, const std::vector<TaskDrawerLook::Row> &drawn)
{
    std::vector<std::pair<TaskDrawerLook::Row, QPointer<QToolButton>>> buttons;
    for (int index = from; layout && index < layout->count() && buttons.size() < drawn.size(); ++index)
        if (auto *button = qobject_cast<QToolButton *>(layout->itemAt(index)->widget()))
            buttons.emplace_back(drawn[buttons.size()], button);
    return buttons;
}

} // namespace

std::vector<QWidget *> RecordTaskDrawer::reuseOrBuild(const std::vector<TaskDrawerLook::Row> &rows, DrawnButtons drawn,
                                                      std::optional<Group> group,
                                                      const std::function<QWidget *(const Command &)> &build)
{
    std::vector<QWidget *> parts;
    for (const TaskDrawerLook::Row &row : rows) {
        const auto kept = std::ranges::find_if(drawn, [&](const auto &entry) {
            return entry.second && entry.first.command.id == row.command.id;
        });
        if (kept == drawn.end()) {
            if (QWidget *made = build(row.command))
                parts.push_back(made);
            continue;
        }
        QToolButton *button = kept->second;
        kept->second = nullptr;
        if (!(kept->first == row))
            restyle(button, row, group);
        if (!(kept->first.command == row.command)) {
            disconnect(button, &QToolButton::clicked, this, nullptr);
            const Command command = row.command;
            if (group)
                connect(button, &QToolButton::clicked, this, whenShown(command, true));
            else
                connect(button, &QToolButton::clicked, this, whenShown(command, false));
        }
        parts.push_back(button);
    }
    for (const auto &entry : drawn)
        discard(this, entry.second);
    return parts;
}

void RecordTaskDrawer::redrawChanged(const TaskDrawerLook &look)
{
    // A load or a command holding the record takes some commands away and gives them back: the
    // rows and tiles of the commands that stay are kept (changed in place where they read
    // otherwise), those of the commands given back are made in their place, and a group or a
    // section is made again only when it shows anew or its header changes.
    ++m_drawCount;
    m_turn.drawn();
    QWidget *list = m_listLayout->parentWidget();
    int at = look.typeHeader ? 2 : 1;
    const auto regroup = [&](Group group, const std::vector<TaskDrawerLook::Row> &rows,
                             const std::vector<TaskDrawerLook::Row> &before) {
        QPointer<QWidget> &box = m_groups[std::size_t(group)];
        if (rows.empty()) {
            discard(this, box);
            box = nullptr;
            return;
        }
        if (!box) {
            if (QWidget *made = buildGroup(group, list))
                arrange(m_listLayout, at++, {made});
            return;
        }
        // A collapsed group is a single cell, the same for any rows.
        if (auto *content = box->findChild<QWidget *>(QStringLiteral("groupContent"))) {
            auto *layout = static_cast<QBoxLayout *>(content->layout());
            arrange(layout, 0, reuseOrBuild(rows, drawnButtons(layout, 0, before), group, [&](const Command &command) {
                        return buildRow(group, command, content);
                    }));
        }
        arrange(m_listLayout, at++, {box});
    };
    regroup(Group::New, look.newRows, m_look.newRows);
    regroup(Group::LogBook, look.logBookRows, m_look.logBookRows);
    QPointer<QWidget> &links = m_groups[std::size_t(Group::Hyperlinks)];
    if (!(look.links == m_look.links)) {
        discard(this, links);
        links = look.links.empty() ? nullptr : buildGroup(Group::Hyperlinks, list);
    }
    if (links)
        arrange(m_listLayout, at++, {links});

    DrawnButtons tiles;
    for (std::size_t index = 0; index < m_tiles.size() && index < m_look.otherTiles.size(); ++index)
        tiles.emplace_back(m_look.otherTiles[index], qobject_cast<QToolButton *>(m_tiles[index].data()));
    const std::vector<QWidget *> kept = reuseOrBuild(look.otherTiles, std::move(tiles), std::nullopt,
                                                     [&](const Command &command) { return buildTile(command, list); });
    arrange(m_listLayout, at, kept);
    at += int(kept.size());
    m_tiles.assign(kept.begin(), kept.end());

    // The section stays while its header does; its tiles are kept like the others.
    if (m_section && look.sectionShown && m_look.sectionShown && look.sectionName == m_look.sectionName &&
        look.sectionFormId == m_look.sectionFormId) {
        auto *layout = static_cast<QBoxLayout *>(m_section->layout());
        const int first = look.sectionName.isEmpty() ? 0 : 1;
        QWidget *section = m_section;
        const std::vector<QWidget *> sectionTiles =
            reuseOrBuild(look.sectionTiles, drawnButtons(layout, first, m_look.sectionTiles), std::nullopt,
                         [&](const Command &command) { return buildTile(command, section); });
        arrange(layout, first, sectionTiles);
        m_sectionLook = m_model.sectionLook();
    } else {
        discard(this, m_section);
        m_section = buildSection(list);
    }
    if (m_section)
        arrange(m_listLayout, at, {m_section});
    // The list's children stand in the order of its layout, as a list drawn whole has them: a
    // search of the drawer meets its parts from the top.
    for (int index = 0; index < m_listLayout->count(); ++index)
        if (QWidget *part = m_listLayout->itemAt(index)->widget())
            part->raise();
    m_look = look;
}

void RecordTaskDrawer::restyle(QToolButton *button, const TaskDrawerLook::Row &row, std::optional<Group> group)
{
    button->setEnabled(row.enabled);
    button->setCursor(row.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    button->setToolTip(row.caption);
    if (auto *icon = button->findChild<QLabel *>(QStringLiteral("icon"))) {
        const QPixmap pixmap = group ? rowPixmap(*group, row.command, row.enabled) : tilePixmap(row.command, row.enabled);
        if (pixmap.isNull())
            icon->clear();
        else
            icon->setPixmap(pixmap);
    }
    if (auto *caption = button->findChild<QLabel *>(QStringLiteral("caption")))
        caption->setText(!group                   ? row.caption
                         : *group == Group::New ? TaskDrawerModel::newRowCaption(row.caption)
                                                : TaskDrawerModel::logBookRowCaption(row.caption));
}

void RecordTaskDrawer::updateInPlace(const TaskDrawerLook &look)
{
    QWidget *list = m_scroll->widget();
    const auto update = [&](const std::vector<TaskDrawerLook::Row> &rows, const std::vector<TaskDrawerLook::Row> &before,
                            const QString &prefix, std::optional<Group> group, QWidget *within) {
        for (std::size_t i = 0; i < rows.size() && within; ++i) {
            const TaskDrawerLook::Row &row = rows[i];
            if (row == before[i])
                continue;
            if (auto *button = within->findChild<QToolButton *>(prefix + QString::fromStdString(row.command.id)))
                restyle(button, row, group);
        }
    };
    const QString rowPrefix = QStringLiteral("taskRow:");
    const QString tilePrefix = QStringLiteral("taskTile:");
    update(look.newRows, m_look.newRows, rowPrefix, Group::New, m_groups[std::size_t(Group::New)]);
    update(look.logBookRows, m_look.logBookRows, rowPrefix, Group::LogBook, m_groups[std::size_t(Group::LogBook)]);
    update(look.otherTiles, m_look.otherTiles, tilePrefix, std::nullopt, list);
    update(look.sectionTiles, m_look.sectionTiles, tilePrefix, std::nullopt, m_section);
    m_turn.drawn();
    m_look = look;
    m_sectionLook = m_model.sectionLook();
}

std::string RecordTaskDrawer::selectionInputs() const
{
    if (!m_selection)
        return {};
    const std::optional<miravolt_api::Filter> filter = m_selection->currentFilter();
    return std::to_string(int(m_selection->currentPageObjectType())) + (m_selection->hasSelectedKeys() ? "+" : "-") +
           (filter ? "f" + filter->SerializeAsString() : std::string());
}

void RecordTaskDrawer::onSelectionChanged()
{
    // The page tells of most changes of its list (a load, a page, a tick) whether or not the
    // drawer's inputs moved: with the same type, ticks and filter the commands stay as they are
    // (a record change comes through `refresh`).
    std::string inputs = selectionInputs();
    if (inputs == m_selectionInputs)
        return;
    m_selectionInputs = std::move(inputs);
    // The commands see the page's current filter; only the section for the shown list is
    // drawn again.
    assignCallerParameters();
    updateCommands();
    // Before the first list, or with a draw due, the drawer's turn draws the section as it is then.
    if (!m_listLayout || m_turn.due())
        return;
    // The tiles run with the parameters of the moment they are tapped: a section that would
    // look the same stays, and a tap on its way through it is not lost.
    if (m_section && m_model.sectionLook() == m_sectionLook)
        return;
    const int index = m_section ? m_listLayout->indexOf(m_section) : -1;
    discard(this, m_section);
    QWidget *list = m_listLayout->parentWidget();
    m_section = buildSection(list);
    // The section stands before the end space and the stretch.
    if (m_section)
        m_listLayout->insertWidget(index >= 0 ? index : m_listLayout->count() - 2, m_section);
    // The section drawn now is the one the drawer shows.
    const TaskDrawerLook look = m_model.look(m_collapsed, m_hyperlinks);
    m_look.sectionShown = look.sectionShown;
    m_look.sectionName = look.sectionName;
    m_look.sectionFormId = look.sectionFormId;
    m_look.sectionTiles = look.sectionTiles;
}

void RecordTaskDrawer::onWidthChanged(double width)
{
    setFixedWidth(qRound(width));
    const bool collapsed = isTaskDrawerCollapsed(width);
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    // Before the first draw, or with one due, the list and the tile are drawn collapsed or open
    // in the drawer's turn.
    if (!m_listLayout || m_turn.due()) {
        if (m_bottomTile) {
            discard(this, m_bottomTile);
            m_bottomTile = buildBottomTile();
            placeBottomTile();
        }
        return;
    }
    draw();
    discard(this, m_bottomTile);
    m_bottomTile = buildBottomTile();
    placeBottomTile();
}

void RecordTaskDrawer::open()
{
    kTaskDrawerWidth().set(kTaskDrawerOpenWidth);
}

void RecordTaskDrawer::draw()
{
    ++m_drawCount;
    // The rows and tiles made now carry the new list's number.
    m_turn.drawnWhole();
    m_look = m_model.look(m_collapsed, m_hyperlinks);
    // Taps may be on their way through the old list: out of the window, deleted on the next turn.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // Made in its place: a list moved into the window is styled again with all in it.
    auto *list = new QWidget(m_scroll->viewport());
    list->setObjectName(QStringLiteral("taskListContent"));
    list->setPalette(palette());
    list->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_listLayout = layout;
    layout->addWidget(buildHeader(list));
    if (QWidget *typeHeader = buildTypeHeader(list))
        layout->addWidget(typeHeader);
    m_groups = {};
    if (!m_model.newCommands().empty())
        if (QWidget *group = buildGroup(Group::New, list))
            layout->addWidget(group);
    if (!m_model.logBookCommands().empty())
        if (QWidget *group = buildGroup(Group::LogBook, list))
            layout->addWidget(group);
    if (!m_hyperlinks.empty())
        if (QWidget *group = buildGroup(Group::Hyperlinks, list))
            layout->addWidget(group);
    m_tiles.clear();
    for (const Command &command : m_model.otherCommands())
        if (QWidget *tile = buildTile(command, list)) {
            layout->addWidget(tile);
            m_tiles.emplace_back(tile);
        }
    m_section = buildSection(list);
    if (m_section)
        layout->addWidget(m_section);
    layout->addSpacing(70);
    layout->addStretch(1);
    m_scroll->setWidget(list);
    if (m_bottomTile)
        m_bottomTile->raise();
}

QWidget *RecordTaskDrawer::buildHeader(QWidget *parent)
{
    const QColor colour = widgets::MiravoltTheme::of(this).newAppbarTextColor();
    const widgets::Glyph checklist = widgets::materialIcon(QStringLiteral("checklist"));
    if (m_collapsed) {
        auto *button = new QToolButton(parent);
        button->setObjectName(QStringLiteral("taskDrawerHeader"));
        button->setAutoRaise(true);
        button->setFixedHeight(75 + 20);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setToolTip(QStringLiteral("Tasks"));
        auto *column = new QVBoxLayout(button);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(10);
        auto *icon = new QLabel(button);
        icon->setPixmap(widgets::glyphPixmap(checklist, 20, colour));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto *text = new VerticalText(QStringLiteral("Tasks"), colour, button);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(text, 0, Qt::AlignHCenter);
        column->addSpacing(10);
        connect(button, &QToolButton::clicked, this, [this] { open(); });
        return button;
    }
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("taskDrawerHeader"));
    header->setFixedHeight(40);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(15, 0, 15, 0);
    row->setSpacing(15);
    auto *icon = new QLabel(header);
    icon->setPixmap(widgets::glyphPixmap(checklist, 18, colour));
    row->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("Tasks"), header);
    title->setFont(weighted(this, QFont::Bold));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, colour);
    title->setPalette(palette);
    row->addWidget(title, 1);
    return header;
}

QWidget *RecordTaskDrawer::buildTypeHeader(QWidget *parent)
{
    const std::optional<TaskDrawerTypeHeader> header = m_model.typeHeader(m_collapsed);
    if (!header)
        return nullptr;
    auto *group = new BuildSubGroup({.formId = header->formId, .name = header->title, .margin = QMargins(0, 5, 0, 8),
                                     .height = 40},
                                    parent);
    group->setObjectName(QStringLiteral("taskDrawerTypeHeader"));
    return group;
}

QWidget *RecordTaskDrawer::buildGroup(Group group, QWidget *parent)
{
    static const QString names[] = {QStringLiteral("New"), QStringLiteral("Log Book"), QStringLiteral("Hyperlinks")};
    static const QString keys[] = {QStringLiteral("New"), QStringLiteral("LogBook"), QStringLiteral("Hyperlinks")};
    const std::size_t index = static_cast<std::size_t>(group);
    const TaskDrawerModel::Commands *commands = group == Group::New       ? &m_model.newCommands()
                                               : group == Group::LogBook ? &m_model.logBookCommands()
                                                                         : nullptr;
    if (commands && !m_model.groupShown(*commands))
        return nullptr;
    const widgets::Glyph glyph = group == Group::LogBook ? widgets::fontAwesomeGlyph(kFontAwesomeBook)
                                                         : widgets::materialIcon(group == Group::New ? QStringLiteral("add")
                                                                                                     : QStringLiteral("link"));
    const QString objectName = QStringLiteral("taskGroup_") + keys[index];
    if (m_collapsed) {
        const int size = group == Group::LogBook ? 16 : 20;
        QToolButton *cell = flatButton(objectName, glyphPixmap(this, glyph, size, true), 24, 0, 0, QString(), std::nullopt,
                                       true, kCellHeight, parent,
                                       TileLook{.bottomBorder = widgets::MiravoltTheme::of(this).borderColor()});
        cell->setToolTip(names[index]);
        connect(cell, &QToolButton::clicked, this, [this, group] {
            m_open[static_cast<std::size_t>(group)] = true;
            if (isTaskDrawerCollapsed())
                open();
            else
                setGroupOpen(group, true);
        });
        m_groups[index] = cell;
        return cell;
    }

    auto *box = new QWidget(parent);
    box->setObjectName(objectName);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QToolButton *header = flatButton(QStringLiteral("groupHeader"), glyphPixmap(this, glyph, group == Group::LogBook ? 16 : 24, true),
                                     24, 15, 15, names[index], weighted(this, QFont::DemiBold), true, 40, box);
    auto *arrow = new QLabel(header);
    arrow->setObjectName(QStringLiteral("arrow"));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    header->layout()->addWidget(arrow);
    column->addWidget(header);
    auto *content = new QWidget(box);
    content->setObjectName(QStringLiteral("groupContent"));
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 6);
    rows->setSpacing(0);
    if (commands) {
        for (const Command &command : *commands)
            if (QWidget *row = buildRow(group, command, content))
                rows->addWidget(row);
    } else {
        for (const miravolt_api::CustomHyperlink &link : m_hyperlinks)
            rows->addWidget(buildHyperlinkRow(link, content));
    }
    column->addWidget(content);
    // A line in the border colour, filled by its palette rather than by a style sheet.
    auto *divider = new QWidget(box);
    divider->setFixedHeight(1);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, widgets::MiravoltTheme::of(this).borderColor());
    divider->setPalette(line);
    divider->setAutoFillBackground(true);
    column->addWidget(divider);
    connect(header, &QToolButton::clicked, this, [this, group] { setGroupOpen(group, !groupOpen(group)); });
    m_groups[index] = box;
    setGroupOpen(group, m_open[index]);
    return box;
}

void RecordTaskDrawer::setGroupOpen(Group group, bool open)
{
    const std::size_t index = static_cast<std::size_t>(group);
    m_open[index] = open;
    QWidget *box = m_groups[index];
    if (!box || m_collapsed)
        return;
    if (auto *content = box->findChild<QWidget *>(QStringLiteral("groupContent")))
        content->setVisible(open);
    if (auto *arrow = box->findChild<QLabel *>(QStringLiteral("arrow")))
        arrow->setPixmap(widgets::glyphPixmap(widgets::materialIcon(open ? QStringLiteral("expand_less")
                                                                         : QStringLiteral("expand_more")),
                                              20, palette().color(QPalette::WindowText)));
}

QWidget *RecordTaskDrawer::buildRow(Group group, const Command &command, QWidget *parent)
{
    if (!m_model.available(command))
        return nullptr;
    const bool enabled = m_model.rowEnabled(command);
    const QString caption = m_model.caption(command);
    const QPixmap pixmap = rowPixmap(group, command, enabled);
    const QString text = group == Group::New ? TaskDrawerModel::newRowCaption(caption)
                                             : TaskDrawerModel::logBookRowCaption(caption);
    QToolButton *row = flatButton(QStringLiteral("taskRow:") + QString::fromStdString(command.id), pixmap, 24, 20, 16, text,
                                  std::nullopt, enabled, kRowHeight, parent);
    row->setToolTip(caption);
    connect(row, &QToolButton::clicked, this, whenShown(command, true));
    return row;
}

QPixmap RecordTaskDrawer::rowPixmap(Group group, const Command &command, bool enabled) const
{
    const record::RecordCommandIcon icon = record::commandIcon(command);
    if (group == Group::New)
        return commandPixmap(this, icon, 20, enabled);
    const QPixmap pixmap = icon.empty() ? glyphPixmap(this, widgets::fontAwesomeGlyph(kFontAwesomeBook), 16, true)
                                        : commandPixmap(this, icon, 20, true);
    return enabled ? pixmap : withOpacity(pixmap, 0.38);
}

QPixmap RecordTaskDrawer::tilePixmap(const Command &command, bool enabled) const
{
    return commandPixmap(this, record::commandIcon(command), 20, enabled);
}

QWidget *RecordTaskDrawer::buildHyperlinkRow(const miravolt_api::CustomHyperlink &link, QWidget *parent)
{
    const bool enabled = link.isenabled();
    const QString title = QString::fromStdString(link.title());
    const QString target = QString::fromStdString(link.link());
    QToolButton *row = flatButton(QStringLiteral("hyperlink:") + title,
                                  glyphPixmap(this, widgets::materialIcon(QStringLiteral("link")), 16, enabled), 24, 20, 16,
                                  title, std::nullopt, enabled, kRowHeight, parent);
    row->setToolTip(target);
    connect(row, &QToolButton::clicked, this, whenShown(target));
    return row;
}

QWidget *RecordTaskDrawer::buildTile(const Command &command, QWidget *parent)
{
    if (!m_model.available(command))
        return nullptr;
    const bool enabled = m_model.tileEnabled(command);
    const QString caption = m_model.caption(command);
    const QPixmap pixmap = tilePixmap(command, enabled);
    const QString objectName = QStringLiteral("taskTile:") + QString::fromStdString(command.id);
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);
    TileLook look{.hover = theme.hoveredItemColor()};
    if (m_collapsed)
        look.bottomBorder = theme.borderColor();
    QToolButton *tile = m_collapsed ? flatButton(objectName, pixmap, 24, 0, 0, QString(), std::nullopt, enabled, kCellHeight,
                                                 parent, look)
                                    : flatButton(objectName, pixmap, 24, 15, 15, caption, weighted(this, QFont::DemiBold),
                                                 enabled, kRowHeight, parent, look);
    tile->setToolTip(caption);
    connect(tile, &QToolButton::clicked, this, whenShown(command, false));
    return tile;
}

QWidget *RecordTaskDrawer::buildSection(QWidget *parent)
{
    m_sectionLook = m_model.sectionLook();
    if (!m_model.sectionShown())
        return nullptr;
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("taskSection"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString name = m_model.sectionName();
    if (!name.isEmpty()) {
        QWidget *header = m_collapsed ? static_cast<QWidget *>(new SectionBlock(m_model.sectionFormId(), name, section))
                                      : new BuildSubGroup({.formId = m_model.sectionFormId(), .name = name,
                                                           .margin = QMargins(0, 0, 0, 0), .height = 40},
                                                          section);
        header->setObjectName(QStringLiteral("taskSectionHeader"));
        column->addWidget(header);
    }
    for (const Command &command : m_model.recordTabCommands())
        if (QWidget *tile = buildTile(command, section))
            column->addWidget(tile);
    return section;
}

QWidget *RecordTaskDrawer::buildBottomTile()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("collapseExpandListTile"));
    box->setAttribute(Qt::WA_StyledBackground);
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);
    box->setStyleSheet(QStringLiteral("#collapseExpandListTile { background: white; border-top: 1px solid %1; }")
                           .arg(theme.borderColor().name(QColor::HexArgb)));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);

    // The chevron in its small grey box, mirrored while collapsed.
    QPixmap chevron(18, 18);
    chevron.fill(Qt::transparent);
    {
        QPainter painter(&chevron);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFFE0E0E0));
        painter.drawRoundedRect(QRectF(0, 0, 18, 18), 4, 4);
        painter.drawPixmap(1, 1, widgets::glyphPixmap(widgets::materialIcon(m_collapsed ? QStringLiteral("chevron_right")
                                                                                          : QStringLiteral("chevron_left")),
                                                      16, palette().color(QPalette::WindowText)));
    }
    const bool titled = widgets::menuListWidth().value() >= kTaskDrawerCollapsedWidth;
    const QString title = !titled ? QString() : m_collapsed ? QStringLiteral("Expand Menu") : QStringLiteral("Collapse Menu");
    QToolButton *tile = flatButton(QStringLiteral("collapseExpandButton"), chevron, 24, titled ? 15 : 0, 15,
                                   titled ? title : QString(), std::nullopt, true, kBottomTileHeight - 1, box);
    tile->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    connect(tile, &QToolButton::clicked, this, [] {
        kTaskDrawerWidth().set(isTaskDrawerCollapsed() ? kTaskDrawerOpenWidth : kTaskDrawerCollapsedWidth);
    });
    layout->addWidget(tile);
    box->show();
    return box;
}

void RecordTaskDrawer::placeBottomTile()
{
    if (!m_bottomTile)
        return;
    m_bottomTile->setGeometry(0, height() - kBottomTileHeight, width(), kBottomTileHeight);
    m_bottomTile->raise();
}

void RecordTaskDrawer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBottomTile();
}

void RecordTaskDrawer::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hover.enter();
}

void RecordTaskDrawer::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hover.exit();
}

void RecordTaskDrawer::runFromGroup(const Command &command)
{
    setGroupOpen(Group::New, false);
    setGroupOpen(Group::LogBook, false);
    meta::runAfter(std::chrono::milliseconds(100), this, [this, command] { run(command); });
}

void RecordTaskDrawer::run(const Command &command)
{
    startCommand(command, QPointer<QObject>(this), m_model.parameters(), QPointer<record::RecordController>(m_controller.get()));
}

void RecordTaskDrawer::openHyperlink(const QString &link)
{
    const HyperlinkTarget target =
        hyperlinkTarget(link, api::DeploymentConfiguration::current().deepLinkHost().value_or(QString()));
    switch (target.kind) {
    case HyperlinkTarget::Kind::DeepLink:
        openDeepLink(this, link.trimmed());
        return;
    case HyperlinkTarget::Kind::External:
        launchExternal(target.url, link);
        return;
    case HyperlinkTarget::Kind::Refused:
        api::sendInfoNotification({couldNotLaunchMessage(link), true});
        return;
    }
}

} // namespace form

#include "moc_record_task_drawer.cpp"
