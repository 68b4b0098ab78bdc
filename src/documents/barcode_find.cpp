/*
 * Turns one barcode scan into a list of matching assets. installBarcodeFind puts scanAndFind
 * behind the shell's scan hook; scanAndFind awaits the scan, builds title and query from the text
 * and awaits the list. Both outside steps are functions in BarcodeFind, so a caller can replace
 * them.
 */
#include "documents/barcode_find.h"

#include "query/context_query.h"
#include "shell/models/routes.h"
#include "shell/views/shell_hooks.h"
#include "widgets/device/device_permissions.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QPointer>
#include <QWidget>

namespace documents {
namespace {

std::vector<miravolt_api::FieldCriterion> barcodeCriteria(const QString &text)
{
    miravolt_api::FieldCriterion criterion;
    criterion.set_fieldname("v_Assets.Barcode");
    criterion.set_compareoperator(miravolt_api::CompareOperator_EqualTo);
    criterion.mutable_value()->set_stringvalue(text.toStdString());
    return {criterion};
}

} // namespace

QString barcodeFindTitle(const QString &text)
{
    return QStringLiteral("Barcode = ") + text;
}

query::ContextQuery barcodeFindQuery(const QString &text)
{
    query::ContextQuery::ObjectTypeOptions options;
    // The title doubles as the value key, so different barcodes get different keys: "A17" gives
    // "Barcode = A17".
    options.valueKey = barcodeFindTitle(text).toStdString();
    query::ContextQuery query = query::ContextQuery::forObjectType(miravolt_api::ObjectType_Asset, options);
    query.andAllFields(barcodeCriteria(text));
    return query;
}

BarcodeFind BarcodeFind::live()
{
    BarcodeFind find;
    find.scan = [](QWidget *context) { return widgets::scanBarcode(context); };
    find.showList = [](QWidget *context, QString title, query::ContextQuery query) {
        return shell::Routes::showList(context, std::move(title), std::move(query));
    };
    return find;
}

QCoro::Task<void> scanAndFind(QWidget *context, BarcodeFind find)
{
    // A null context is accepted and the find goes on. Only a widget that existed at the start and
    // was destroyed during the scan stops it, which the guard alone could not tell apart.
    const bool hadContext = context != nullptr;
    QPointer<QWidget> guard(context);
    const std::optional<QString> text = co_await find.scan(context);
    if (!text || text->isEmpty() || (hadContext && !guard))
        co_return;
    const QString title = barcodeFindTitle(*text);
    co_await find.showList(context, title, barcodeFindQuery(*text));
}

void installBarcodeFind()
{
    // Starts from the hooks now in place and changes one entry, because install receives the whole
    // set and the others have to be carried over.
    shell::ShellHooks hooks = shell::ShellHooks::current();
    hooks.scanBarcode = [](QWidget *context, miravolt_api::ObjectType, const QString &) {
        // The find always looks for assets by "v_Assets.Barcode".
        QCoro::Task<void> running = scanAndFind(context);
        QCoro::connect(std::move(running), context, [] {});
    };
    shell::ShellHooks::install(std::move(hooks));
}

} // namespace documents
