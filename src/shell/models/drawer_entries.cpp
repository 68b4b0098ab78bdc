#include "shell/models/drawer_entries.h"

#include "meta/keys/object_key.h"
#include "meta/runtime/clock.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/values/date_format.h"

#include "shell/models/routes.h"
#include "widgets/icons/icon_glyphs.h"

#include <cmath>
#include <map>

namespace shell {

query::ContextQuery buildFleetForecastQuery(std::optional<double> periodWeeks, const QDateTime &now)
{
    const auto days = static_cast<qint64>(std::trunc(periodWeeks.value_or(defaultFleetForecastWeeks) * 7));
    const QDateTime forecast = now.toLocalTime().addDays(days);

    miravolt_api::FieldCriterion criterion;
    criterion.set_fieldname("FleetForeCastDate");
    *criterion.mutable_value()->mutable_datevalue() = meta::dateTimeToTimestamp(forecast);
    miravolt_api::Criteria criteria;
    criteria.set_and_(true);
    *criteria.add_items()->mutable_fields()->add_items() = criterion;

    query::ContextQuery::ContextOptions options;
    options.parameterObjectKey = meta::objectKeyFor(miravolt_api::ObjectType_FleetForecast, {.id = 1});
    options.additionalParameter = criteria;
    return query::ContextQuery::forContext("FleetForecastForForecastDate", options);
}

query::ContextQuery buildFleetForecastQuery()
{
    return buildFleetForecastQuery(meta::getSetting(&meta::SystemPreference::fleetForecastPeriod), meta::clock().now());
}

namespace {

widgets::IconSpec image(const QString &asset)
{
    widgets::IconSpec spec;
    spec.kind = widgets::IconSpec::Kind::Image;
    spec.asset = asset;
    return spec;
}

// The Material mail icon.
constexpr char32_t mailIcon = 0xE158;

const std::map<QString, miravolt_api::ObjectType> &utilityTypes()
{
    using namespace miravolt_api;
    static const std::map<QString, ObjectType> types = {
        {QStringLiteral("Email Merge Editor"), ObjectType_EmailMergeEditor},
        {QStringLiteral("Expiry Date Calculator"), ObjectType_ExpiryDateCalculator},
        {QStringLiteral("Replacement Cost Modification"), ObjectType_ReplacementCostModification},
        {QStringLiteral("Batch Valuation"), ObjectType_BatchValuation},
        {QStringLiteral("Batch Indexation"), ObjectType_BatchIndexation},
        {QStringLiteral("Batch Depreciation"), ObjectType_BatchDepreciation},
        {QStringLiteral("Batch RollBack"), ObjectType_BatchRollBack},
        {QStringLiteral("Post Transactions"), ObjectType_PostTransactions},
    };
    return types;
}

} // namespace

std::vector<UtilityItem> systemToolItems()
{
    widgets::IconSpec mail;
    mail.kind = widgets::IconSpec::Kind::Glyph;
    mail.glyph = widgets::Glyph{widgets::IconFont::Material, mailIcon};
    return {{QStringLiteral("Email Merge Editor"), mail}};
}

std::vector<UtilityItem> financialUtilityItems()
{
    return {
        {QStringLiteral("Expiry Date Calculator"), image(QStringLiteral("images/icons/expiry_date_calculator.png"))},
        {QStringLiteral("Replacement Cost Modification"),
         image(QStringLiteral("images/icons/replacement_cost_modification.png"))},
        {QStringLiteral("Batch Valuation"), image(QStringLiteral("images/icons/batch_valuation.png"))},
        {QStringLiteral("Batch Indexation"), image(QStringLiteral("images/icons/batch_indexation.png"))},
        {QStringLiteral("Batch Depreciation"), image(QStringLiteral("images/icons/batch_depreciation.png"))},
        {QStringLiteral("Batch RollBack"), image(QStringLiteral("images/icons/batch_rollback.png"))},
        {QStringLiteral("Post Transactions"), image(QStringLiteral("images/icons/post_transactions.png"))},
    };
}

std::optional<meta::RecordKey> utilityRecordKey(const QString &title)
{
    const auto found = utilityTypes().find(title);
    if (found == utilityTypes().end())
        return std::nullopt;
    // The e-mail merge editor is keyed by one blank, the financial utilities by id 1.
    const miravolt_api::ObjectKey key = found->second == miravolt_api::ObjectType_EmailMergeEditor
                                            ? meta::objectKeyFor(found->second, {.stringValue = " "})
                                            : meta::objectKeyFor(found->second, {.id = 1});
    return meta::RecordKey(meta::RecordType::Object, key);
}

QCoro::Task<void> openUtilityItem(QWidget *context, UtilityItem item)
{
    const std::optional<meta::RecordKey> key = utilityRecordKey(item.title);
    if (!key)
        co_return;
    Routes::ObjectOptions options;
    options.tabIcon = item.icon;
    QCoro::Task<void> shown = Routes::showObject(context, item.title, *key, std::move(options));
    co_await std::move(shown);
}

} // namespace shell
