/*
 * Adds a "Scan" entry to an asset's BarCode field; it awaits the scanner's text and writes it into
 * the field, and its condition refuses read-only fields.
 */
#include "commands/field_command_dependencies.h"
#include "commands/field_menu_commands.h"
#include "commands/field_menu_support.h"

#include "meta/records/field_state.h"

#include <QObject>
#include <QPointer>

namespace commands {

namespace {

QCoro::Task<void> scanInto(QObject *context, meta::FieldState &state)
{
    QPointer<QObject> guard(context);
    const std::optional<std::string> text = co_await FieldCommandDependencies::current().scanBarcode(context);
    // Without a text the field stays as it is, also when the context was destroyed during the
    // scan.
    if (!text || (context && !guard))
        co_return;
    field_menu::updateFieldWith(state, *text);
}

} // namespace

FieldCommand newScanBarcodeCommand()
{
    return field_menu::menuCommand(
        "scan_asset_barcode", "Scan", { field_menu::attributeOf(miravolt_api::ObjectType_Asset, "BarCode") },
        [](const meta::FieldState &state) { return !state.readOnly(); },
        [](QObject *context, meta::FieldState &state) { static_cast<void>(scanInto(context, state)); });
}

} // namespace commands
