/*
 * Reads a list of asset ids through the API, shows their count and opens the asset list narrowed
 * to them. ReadFromUserInterfaceState holds the ids and the loading flag and emits changed()
 * before and after a read; the widget redraws its button on that signal. The constructor starts
 * the first read and the refresh button starts further ones. Reads run as detached coroutines, so
 * they have to allow for their object being destroyed while they wait.
 */
#include "admin/read_from_user_interface.h"

#include "api/extension_service_client.h"
#include "api/signin/current_api_client.h"
#include "query/context_query.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include "miravolt_software/api_v4/extension.pb.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QPointer>

namespace admin {

namespace {

// The reader used when none is handed in. A failed call passes its error on, while a successful
// answer without a message counts as an empty list.
QCoro::Task<meta::Result<std::vector<std::int32_t>>> readUserInterface()
{
    const auto call = [](const api::Api &api) { return api.extensionService().readFromUserInterface({}); };
    const meta::Result<miravolt_api::UserInterfaceIds> answer = co_await api::currentApiClient().call(call);
    if (answer.isFailure())
        co_return meta::Result<std::vector<std::int32_t>>(answer.error());
    const miravolt_api::UserInterfaceIds ids = answer.value().value_or(miravolt_api::UserInterfaceIds());
    // Copies the ids out of the protobuf message, so the state deals only with a plain vector.
    co_return meta::Result<std::vector<std::int32_t>>::success(
        std::vector<std::int32_t>(ids.items().begin(), ids.items().end()));
}

// Black at 26 % on the light theme, as the greyed icon and count.
QColor greyed()
{
    return QColor(0, 0, 0, 66);
}

} // namespace

// An empty reader selects the API call above.
ReadFromUserInterfaceState::ReadFromUserInterfaceState(Reader reader, QObject *parent)
    : QObject(parent), m_reader(reader ? std::move(reader) : Reader(readUserInterface))
{
}

ReadFromUserInterfaceState::~ReadFromUserInterfaceState() = default;

// While loading, the text replaces the count, so the number of an earlier read is not shown
// meanwhile. Three ids give "  3 Assets".
QString ReadFromUserInterfaceState::countText() const
{
    if (m_loading)
        return QStringLiteral("  Loading..");
    return QStringLiteral("  %1 Assets").arg(m_ids.size());
}

QCoro::Task<void> ReadFromUserInterfaceState::read()
{
    // The state may be deleted while the read waits. Members may be touched after the wait only
    // once this pointer has been checked.
    QPointer<ReadFromUserInterfaceState> self(this);
    m_loading = !m_loading;
    Q_EMIT changed();
    // Copied into the coroutine's frame so that the closure and its captures last through the
    // wait, even if the state and m_reader are destroyed.
    const Reader reader = m_reader;
    QCoro::Task<meta::Result<std::vector<std::int32_t>>> reading = reader();
    const meta::Result<std::vector<std::int32_t>> answer = co_await std::move(reading);
    if (!self)
        co_return;
    m_loading = !m_loading;
    // A failed read leaves the same empty list as one that found nothing; ids from an earlier read
    // are dropped either way.
    m_ids = answer.isSuccess() ? answer.value().value_or(std::vector<std::int32_t>()) : std::vector<std::int32_t>();
    Q_EMIT changed();
}

// Builds one criterion over all ids: 4 and 9 ask for assets whose AssetID is any of 4 and 9.
// Without ids there is no query, and openAssets() does nothing.
std::optional<query::ContextQuery> ReadFromUserInterfaceState::assetQuery() const
{
    if (m_ids.empty())
        return std::nullopt;
    miravolt_api::FieldCriterion criterion;
    criterion.set_fieldname("v_Assets.AssetID");
    criterion.set_compareoperator(miravolt_api::CompareOperator_ContainsAnyOf);
    for (const std::int32_t id : m_ids)
        criterion.mutable_value()->mutable_intlistvalue()->add_items(id);
    miravolt_api::Criteria criteria;
    *criteria.add_items()->mutable_fields()->add_items() = criterion;
    return query::ContextQuery::forObjectType(
        miravolt_api::ObjectType_Asset,
        {.criteria = std::move(criteria), .valueKey = std::string("Assets"), .withoutDefaultCriteria = true});
}

ReadFromUserInterface::ReadFromUserInterface(ReadFromUserInterfaceState::Reader reader, QWidget *parent)
    : QWidget(parent), m_state(new ReadFromUserInterfaceState(std::move(reader), this))
{
    setObjectName(QStringLiteral("readFromUserInterface"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A thin grey border round the text button and the refresh button, 35 high, on the left.
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("readFromUserInterfaceBox"));
    box->setFixedHeight(35);
    box->setStyleSheet(QStringLiteral("QFrame#readFromUserInterfaceBox { border: 1px solid #bdbdbd; }"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(0);
    m_button = new QToolButton(box);
    m_button->setObjectName(QStringLiteral("readFromUserInterfaceButton"));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setAutoRaise(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("home")), 20, greyed())));
    m_button->setIconSize(QSize(20, 20));
    connect(m_button, &QToolButton::clicked, this, &ReadFromUserInterface::openAssets);
    // The button keeps the closure, which checks this pointer before it reaches for m_state.
    QPointer<ReadFromUserInterface> self(this);
    m_refresh = new widgets::IconButton(
        widgets::materialIcon(QStringLiteral("refresh")), widgets::MiravoltTheme::of(this).iconTertiaryColor(),
        QStringLiteral("Read From User Interface"),
        [self] {
            if (self)
                shell::runDetached(self->m_state->read());
        },
        21, box);
    m_refresh->setObjectName(QStringLiteral("readFromUserInterfaceRefresh"));
    row->addWidget(m_button);
    row->addSpacing(8);
    row->addWidget(m_refresh);
    outer->addWidget(box);
    outer->addStretch(1);

    // Connected before the read starts, because read() emits changed() ahead of its first wait and
    // "Loading.." would otherwise be missed. The direct rebuild() sets the text and colour for the
    // state before that.
    connect(m_state, &ReadFromUserInterfaceState::changed, this, &ReadFromUserInterface::rebuild);
    rebuild();
    shell::runDetached(m_state->read());
}

void ReadFromUserInterface::rebuild()
{
    m_button->setText(m_state->countText());
    const QColor text = m_state->countGreyed() ? greyed() : palette().color(QPalette::WindowText);
    // Setting a style sheet replaces the previous one, so the border rule is repeated with each
    // colour. The icon is not touched and stays grey.
    m_button->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; }").arg(text.name(QColor::HexArgb)));
}

// During a refresh this still opens the ids of the previous read, as they are replaced only when
// the new answer arrives.
void ReadFromUserInterface::openAssets()
{
    std::optional<query::ContextQuery> assets = m_state->assetQuery();
    if (!assets)
        return;
    shell::runDetached(shell::Routes::showList(this, QStringLiteral("Assets"), std::move(*assets)));
}

} // namespace admin

#include "moc_read_from_user_interface.cpp"
