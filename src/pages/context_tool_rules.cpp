/*
 * Fetches the server's context descriptors and turns them into table text, a sort order, a
 * parameter id, a dialog size and finally a query. Cell text and sort text both come from the same
 * type-name lookup, so a column sorts by what it shows, apart from trimming. The id read from the
 * form reaches the query builder as an optional, and that builder checks its range again. The one
 * piece of shared state is the text scale, held in a function-local static.
 */
#include "pages/context_tool_rules.h"

#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/object_type_names.h"

#include <algorithm>
#include <array>

namespace pages {

using miravolt_api::ContextDescriptor;

namespace {

// Not a coroutine: the call keeps its own copy of the request.
QCoro::Task<meta::Result<miravolt_api::FindContextsResult>> listFindContexts()
{
    return api::currentApiClient().call(
        [](const api::Api &api) { return api.view().listFindContexts(miravolt_api::FindContextsQuery()); });
}

// The text a column sorts by (the parameter type untrimmed).
std::string sortText(const ContextDescriptor &descriptor, int column)
{
    // A column number outside the enum falls to the default and yields an empty text, as the
    // built-in and criteria columns do.
    switch (static_cast<ContextToolColumn>(column)) {
    case ContextToolColumn::Context: return descriptor.context();
    case ContextToolColumn::ResultType: return contextToolTypeName(descriptor.resultobjecttype()).toStdString();
    case ContextToolColumn::ParameterType: return contextToolTypeName(descriptor.parameterobjecttype()).toStdString();
    default: return {};
    }
}

double &scaleFactor()
{
    static double factor = 1.0;
    return factor;
}

} // namespace

QCoro::Task<meta::Result<std::vector<ContextDescriptor>>> getContextDescriptors()
{
    const meta::Result<miravolt_api::FindContextsResult> result = co_await listFindContexts();
    // A failure keeps its error and only changes its value type. A success that carries no value
    // becomes an empty list, so callers see an empty table and not an error.
    if (result.isFailure())
        co_return result.castError<std::vector<ContextDescriptor>>();
    std::vector<ContextDescriptor> descriptors;
    if (result.value())
        descriptors.assign(result.value()->contextdescriptors().begin(), result.value()->contextdescriptors().end());
    co_return meta::Result<std::vector<ContextDescriptor>>(meta::Success<std::vector<ContextDescriptor>>{descriptors});
}

QString contextToolTypeName(miravolt_api::ObjectType type)
{
    // None is tested before the lookup so that a context without a parameter shows a blank cell.
    if (type == miravolt_api::ObjectType_None)
        return {};
    return QString::fromStdString(meta::objectTypeName(type));
}

QString contextToolHeader(int column)
{
    static const std::array<const char *, contextToolColumnCount> headers{"Built-In", "Context", "Result Type",
                                                                          "Parameter Type", "Criteria"};
    // The range test comes before the array access, so a column of -1 or 5 gives an empty string.
    return column >= 0 && column < contextToolColumnCount ? QString::fromLatin1(headers[column]) : QString();
}

QString contextToolCellText(const ContextDescriptor &descriptor, int column)
{
    switch (static_cast<ContextToolColumn>(column)) {
    case ContextToolColumn::Context: return QString::fromStdString(descriptor.context());
    case ContextToolColumn::ResultType: return contextToolTypeName(descriptor.resultobjecttype());
    case ContextToolColumn::ParameterType: return contextToolTypeName(descriptor.parameterobjecttype()).trimmed();
    default: return {};
    }
}

void sortDescriptors(std::vector<ContextDescriptor> &descriptors, int column, bool ascending)
{
    if (column != int(ContextToolColumn::Context) && column != int(ContextToolColumn::ResultType) &&
        column != int(ContextToolColumn::ParameterType))
        return;
    // The sort is stable: rows with equal text keep their earlier order. Sorting by context and
    // then by result type therefore leaves the contexts in order within each type.
    std::stable_sort(descriptors.begin(), descriptors.end(),
                     [column, ascending](const ContextDescriptor &a, const ContextDescriptor &b) {
                         const std::string left = sortText(a, column);
                         const std::string right = sortText(b, column);
                         // Descending swaps the operands and does not negate the result, since
                         // equal texts must compare false both ways for the sort to be valid.
                         return ascending ? left < right : right < left;
                     });
}

bool sortFlagForClick(int clickedColumn, int sortColumn, bool sortAscending)
{
    return clickedColumn == sortColumn ? !sortAscending : true;
}

int contextParameterId(const QString &text)
{
    bool ok = false;
    // Surrounding blanks are dropped first: " 12 " gives 12. Empty text, letters or a number too
    // large for an int clear the flag and give 0, which cannot be submitted.
    const int id = text.trimmed().toInt(&ok);
    return ok ? id : 0;
}

bool canSubmitContextParameter(const QString &text)
{
    return contextParameterId(text) > 0;
}

QString contextParameterLabel(miravolt_api::ObjectType parameterType)
{
    return QStringLiteral("Enter ") + QString::fromStdString(meta::objectTypeName(parameterType)) +
           QStringLiteral(" ID");
}

double textScaleFactor()
{
    return scaleFactor();
}

void setTextScaleFactor(double factor)
{
    scaleFactor() = factor;
}

QSize contextParameterDialogSize(QSize screen, double textScale)
{
    // Only the upper end is capped. On an 800 x 600 screen with scale 1.5 the cap gives 1.3, so
    // 496 becomes 644.8 and rounds to 645, and 518 becomes 673.4 and rounds to 673. A square
    // screen takes the narrow base.
    const double capped = std::min(textScale, 1.3);
    const QSize base = screen.width() > screen.height() ? QSize(496, 518) : QSize(330, 518);
    return QSize(int(base.width() * capped + 0.5), int(base.height() * capped + 0.5));
}

query::ContextQuery contextToolQuery(const ContextDescriptor &descriptor, std::optional<int> id)
{
    // Without a usable id the query names the context alone; a key built from 0 or a negative id
    // never reaches it.
    if (!id || *id < 1)
        return query::ContextQuery::forContext(descriptor.context());
    return query::ContextQuery::forContext(
        descriptor.context(),
        {.parameterObjectKey = meta::objectKeyFor(descriptor.parameterobjecttype(), {.id = *id})});
}

} // namespace pages
