#pragma once

// What a new inspection date of an asset or a defect leads to, without a display. Moving an
// asset's inspection date forward on its inspections form starts a new inspection: the user
// chooses between keeping the current one in the history (the server creates a condition
// history) and only correcting the date. A defect on newer servers asks whether to save the
// defect into its history and open a new inspection.

#include "form/local_date_time.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace meta {
class FieldState;
}

namespace custom_fields {

enum class ConfirmationChoice { createNew, changeDate };

struct ConfirmationTexts {
    QString message = QStringLiteral(
        "Do you want to create a new Inspection History record with the current Asset Attribute Data?");
    QString createNewLabel = QStringLiteral("Yes, create a new Inspection History record");
    QString changeDateLabel = QStringLiteral("No, only change the Inspection Date.");

    // The wording for a defect.
    static ConfirmationTexts defect();
};

inline const QString earlierInspectionDateQuestion =
    QStringLiteral("You have entered a date prior to the current inspection date.\n\nIs the entered date correct?");
inline const std::string inspectionFormId = "inspection_form";

enum class InspectionDateStep {
    // The pick changes nothing.
    nothing,
    // The picked date (or the empty value) goes into the field at once.
    write,
    // The earlier-date question comes first, then the dismissible confirmation.
    askEarlier,
    // The confirmation, not dismissible.
    confirm,
    // The defect's confirmation, not dismissible.
    confirmDefect,
};

// The step of a pick of `picked` over `current`, for a record of `type` on form `formId`;
// `defectHistory` is API 4.4.3 or newer.
InspectionDateStep inspectionDateStep(miravolt_api::ObjectType type, const std::string &formId, bool defectHistory,
                                      const form::LocalDateTime &current, const form::LocalDateTime &picked);
// Whether every pick on that form changes nothing (the input then shows read-only).
bool inspectionDatePicksDropped(miravolt_api::ObjectType type, const std::string &formId, bool defectHistory);

// The confirmation dialog's state: the picked date, the choice (createNew at first) and the
// busy flag. While busy the choices and both buttons are disabled and "Ok" does nothing.
class InspectionDateConfirmation final : public QObject {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;
    struct Options {
        ConfirmationTexts texts;
        // In place of the default of each choice: asking the server for a condition history
        // (then refreshing the record), or writing the picked date.
        Action onCreateNew;
        Action onChangeDate;
        // A tap outside closes the dialog (changing nothing).
        bool dismissible = false;
    };

    // `guard` stands for the field's input: once it is gone nothing is written or refreshed.
    InspectionDateConfirmation(meta::FieldState &fieldState, QPointer<QObject> guard, form::LocalDateTime picked,
                               Options options);

    const ConfirmationTexts &texts() const { return m_options.texts; }
    bool dismissible() const { return m_options.dismissible; }
    const form::LocalDateTime &picked() const { return m_picked; }
    ConfirmationChoice choice() const { return m_choice; }
    void choose(ConfirmationChoice choice);
    bool busy() const { return m_busy; }
    bool finished() const { return m_finished; }

    // "Cancel": closes, changing nothing.
    void cancel();
    // "Ok": acts on the choice, then closes; nothing while busy or closed.
    static QCoro::Task<void> ok(std::shared_ptr<InspectionDateConfirmation> confirmation);

Q_SIGNALS:
    void changed();
    // The dialog is to close.
    void done();

private:
    QCoro::Task<void> createConditionHistory();
    void writePicked();
    void finish();

    meta::FieldState &m_fieldState;
    QPointer<QObject> m_guard;
    form::LocalDateTime m_picked;
    Options m_options;
    ConfirmationChoice m_choice = ConfirmationChoice::createNew;
    bool m_busy = false;
    bool m_finished = false;
};

// The dialogs of the flow: the earlier-date question ("No", "Yes"; true for "Yes") and the
// confirmation, which completes once it has closed.
struct InspectionDateDialogs {
    std::function<QCoro::Task<bool>(QString question)> askEarlier;
    std::function<QCoro::Task<void>(std::shared_ptr<InspectionDateConfirmation>)> confirm;
};

// Runs the change handler of the field for one pick (a cleared date has no value).
QCoro::Task<void> handleInspectionDatePick(meta::FieldState &fieldState, QPointer<QObject> guard,
                                           form::LocalDateTime picked, InspectionDateDialogs dialogs);

} // namespace custom_fields
