#pragma once

// The barcode tab's find: one scan, then the list of the assets whose barcode is the scanned
// text. A scan that gives nothing, or the empty text (a cancelled page), opens nothing.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace query {
class ContextQuery;
}

namespace documents {

// The assets' context with the title "Barcode = " + text as value key and one all-fields
// criterion: "v_Assets.Barcode" equal to the text.
query::ContextQuery barcodeFindQuery(const QString &text);
QString barcodeFindTitle(const QString &text);

struct BarcodeFind {
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> scan;
    std::function<QCoro::Task<void>(QWidget *context, QString title, query::ContextQuery query)> showList;
    // widgets::scanBarcode and shell::Routes::showList.
    static BarcodeFind live();
};

// Scans and opens the list; `find` defaults to the live one.
QCoro::Task<void> scanAndFind(QWidget *context, BarcodeFind find = BarcodeFind::live());

// Installs the find as the shell's barcode scan (the home page's barcode tab).
void installBarcodeFind();

} // namespace documents
