#pragma once

// The screens behind the field menu commands' hooks (commands::FieldCommandDependencies): the
// valuation rules' dialogs over the common message, confirmation and transaction date dialogs,
// the merge-field browser, the extension look-up dialog and the opening of deep links. The
// barcode scanner keeps the hook's default (closed without a result) until its screen is
// built; the calculator and the overwrite dialog of a standard action are the actions
// library's (actions::installFieldCommandDialogs, run by src/app).

#include "meta/records/valuation_rules.h"

#include <QPointer>

class QWidget;

namespace commands {

// The valuation dialogs shown over `context`'s window; a dialog asked after the context has
// gone answers as closed without a choice.
class WidgetValuationDialogs final : public meta::ValuationDialogs {
public:
    explicit WidgetValuationDialogs(QWidget *context)
        : m_context(context)
    { }

    QCoro::Task<std::optional<std::string>> showOptions(std::string message, std::vector<std::string> actions) override;
    QCoro::Task<std::optional<google::protobuf::Timestamp>> pickTransactionDate(
        std::string title, std::string prompt, QDateTime proposed) override;
    QCoro::Task<bool> confirm(std::string message) override;
    QCoro::Task<> pause(std::chrono::milliseconds delay) override;

private:
    QPointer<QWidget> m_context;
};

void installFieldMenuDialogs();

} // namespace commands
