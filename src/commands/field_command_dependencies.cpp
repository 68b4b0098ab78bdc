/*
 * Keeps one process-wide set of callbacks through which field commands reach dialogs and devices.
 * Both the first use and install pass the set through withFieldDefaults, which fills the empty
 * members, so a command can call a member without testing it first. The scoped class copies the
 * set in place, installs another, and moves the copy back when it ends.
 */
#include "commands/field_command_dependencies.h"

#include "meta/keys/pinned_item.h"
#include "meta/log/console.h"
#include "meta/records/valuation_rules.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/extension.pb.h"

namespace commands {

namespace {

// Prints each question and answers as a dialog closed without a choice.
class PrintingValuationDialogs final : public meta::ValuationDialogs {
public:
    QCoro::Task<std::optional<std::string>> showOptions(std::string message, std::vector<std::string>) override
    {
        meta::consolePrint("valuation options: " + message);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<google::protobuf::Timestamp>> pickTransactionDate(
        std::string title, std::string, QDateTime) override
    {
        meta::consolePrint("transaction date: " + title);
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirm(std::string message) override
    {
        meta::consolePrint("confirm: " + message);
        co_return false;
    }
    // Completes at once, so code that pauses between steps does not wait under the defaults.
    QCoro::Task<> pause(std::chrono::milliseconds) override { co_return; }
};

// Takes the set by value and fills only members that are empty, so a supplied callback is kept as
// it is.
FieldCommandDependencies withFieldDefaults(FieldCommandDependencies d)
{
    if (!d.valuationDialogs)
        d.valuationDialogs = [](QObject *) -> std::shared_ptr<meta::ValuationDialogs> {
            return std::make_shared<PrintingValuationDialogs>();
        };
    // No number is not the same answer as 0.0, which would be a calculated result.
    if (!d.calculator)
        d.calculator = [](QObject *) -> QCoro::Task<std::optional<double>> {
            meta::consolePrint("calculator");
            co_return std::nullopt;
        };
    // Until the camera scanner is installed no scan answers a text.
    if (!d.scanBarcode)
        d.scanBarcode = [](QObject *) -> QCoro::Task<std::optional<std::string>> {
            meta::consolePrint("scan barcode");
            co_return std::nullopt;
        };
    // Completes without calling the picked callback, as if the browser had closed with nothing
    // chosen.
    if (!d.fieldBrowser)
        d.fieldBrowser = [](QObject *, miravolt_api::ObjectType, std::string listContext,
                             std::function<void(const PickedViewField &)>) -> QCoro::Task<void> {
            meta::consolePrint("field browser " + listContext);
            co_return;
        };
    if (!d.lookUpDialog)
        d.lookUpDialog = [](QObject *, const miravolt_api::ExtensionConfiguration &extension,
                             meta::FieldState &) -> QCoro::Task<std::optional<std::string>> {
            meta::consolePrint("look-up dialog " + extension.hookname());
            co_return std::nullopt;
        };
    if (!d.openPinned)
        d.openPinned = [](QObject *, meta::PinnedItem item) -> QCoro::Task<void> {
            meta::consolePrint("open pinned " + item.title.toStdString());
            co_return;
        };
    if (!d.parsePinnedItem)
        d.parsePinnedItem = [](const std::string &) -> std::optional<meta::PinnedItem> { return std::nullopt; };
    // The null pointer stands for a dialog that was not continued, so callers must test the answer
    // before reading it.
    if (!d.applyStandardActionDialog)
        d.applyStandardActionDialog = [](QObject *, std::shared_ptr<const miravolt_api::ApplyStandardActionCommand> command)
            -> QCoro::Task<std::shared_ptr<const miravolt_api::ApplyStandardActionCommand>> {
            meta::consolePrint("apply standard action " + std::to_string(command->stdactionid()));
            co_return std::shared_ptr<const miravolt_api::ApplyStandardActionCommand>();
        };
    if (!d.clearFocus)
        d.clearFocus = [] {};
    return d;
}

// Filled on first use, so current() works before anything has been installed.
FieldCommandDependencies &installedFieldCommandDependencies()
{
    static FieldCommandDependencies dependencies = withFieldDefaults({});
    return dependencies;
}

} // namespace

// The reference is to the one shared set, so a caller that keeps it sees the members change after
// a later install.
const FieldCommandDependencies &FieldCommandDependencies::current()
{
    return installedFieldCommandDependencies();
}

// Nothing is merged with the set in place: installing only a calculator puts the other members
// back to their defaults, even if they were set before.
void FieldCommandDependencies::install(FieldCommandDependencies dependencies)
{
    installedFieldCommandDependencies() = withFieldDefaults(std::move(dependencies));
}

// The copy is taken in the initializer list, before the body replaces the set.
ScopedFieldCommandDependencies::ScopedFieldCommandDependencies(FieldCommandDependencies dependencies)
    : m_previous(std::make_unique<FieldCommandDependencies>(installedFieldCommandDependencies()))
{
    FieldCommandDependencies::install(std::move(dependencies));
}

// Scopes must end in reverse order. With set A in place, scope B and then scope C inside it,
// ending C restores B and ending B restores A; ending B first would leave B installed at the end.
// The saved set needs no defaults, as it was filled when it was installed.
ScopedFieldCommandDependencies::~ScopedFieldCommandDependencies()
{
    installedFieldCommandDependencies() = std::move(*m_previous);
}

} // namespace commands
