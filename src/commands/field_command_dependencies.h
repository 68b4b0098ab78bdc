#pragma once

// What the field menu commands need of screens and devices built above this library: the
// valuation and Yes/No dialogs, the calculator, the barcode scanner, the merge-field browser,
// the extension look-up dialog, the overwrite dialog of a standard action and the opening of a
// pinned item. src/app installs the widget side; each default prints what it was asked and
// answers as a dialog closed without a choice.
// Tests install scripted ones with ScopedFieldCommandDependencies.

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;

namespace meta {
class FieldState;
class ValuationDialogs;
struct PinnedItem;
} // namespace meta

namespace miravolt_api {
class ApplyStandardActionCommand;
class ExtensionConfiguration;
enum ObjectType : int;
} // namespace miravolt_api

namespace commands {

// A field picked in the merge-field browser: the picked attribute's object type, its path
// and the context path it was reached through.
struct PickedViewField {
    miravolt_api::ObjectType objectType {};
    std::string path;
    std::string contextPath;
};

struct FieldCommandDependencies {
    // The valuation rules' dialogs, shown over `context`; also asks the Yes/No questions.
    std::function<std::shared_ptr<meta::ValuationDialogs>(QObject *context)> valuationDialogs;
    // The calculator dialog over `context`: the number handed back, none when closed.
    std::function<QCoro::Task<std::optional<double>>(QObject *context)> calculator;
    // A barcode scan with the camera: the text read, none without one.
    std::function<QCoro::Task<std::optional<std::string>>(QObject *context)> scanBarcode;
    // The field browser of the server list context `listContext` of `objectType`; calls
    // `picked` for every field the user picks; completes when the browser has closed.
    std::function<QCoro::Task<void>(QObject *context, miravolt_api::ObjectType objectType, std::string listContext,
        std::function<void(const PickedViewField &)> picked)>
        fieldBrowser;
    // The extension's look-up dialog for the field: the text the user confirmed, none when
    // closed without a choice.
    std::function<QCoro::Task<std::optional<std::string>>(
        QObject *context, const miravolt_api::ExtensionConfiguration &, meta::FieldState &state)>
        lookUpDialog;
    // Routes.openPinned.
    std::function<QCoro::Task<void>(QObject *context, meta::PinnedItem item)> openPinned;
    // Parses a deep link into a pinned item (the pages library's parser); none when it is none.
    std::function<std::optional<meta::PinnedItem>(const std::string &text)> parsePinnedItem;
    // The overwrite dialog of a standard action applied to an action: dismissible by a tap
    // outside, "Cancel" and "Continue" around the overwrite-options panel bound to `command`.
    // Answers the command with the panel's choice after "Continue", none otherwise.
    std::function<QCoro::Task<std::shared_ptr<const miravolt_api::ApplyStandardActionCommand>>(
        QObject *context, std::shared_ptr<const miravolt_api::ApplyStandardActionCommand> command)>
        applyStandardActionDialog;
    // Takes the keyboard focus away from the field that holds it.
    std::function<void()> clearFocus;

    static const FieldCommandDependencies &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(FieldCommandDependencies dependencies);
};

// Installs a set for its lifetime and puts the previous one back (tests).
class ScopedFieldCommandDependencies {
public:
    explicit ScopedFieldCommandDependencies(FieldCommandDependencies dependencies);
    ~ScopedFieldCommandDependencies();
    ScopedFieldCommandDependencies(const ScopedFieldCommandDependencies &) = delete;
    ScopedFieldCommandDependencies &operator=(const ScopedFieldCommandDependencies &) = delete;

private:
    std::unique_ptr<FieldCommandDependencies> m_previous;
};

} // namespace commands
