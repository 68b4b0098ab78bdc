#pragma once

// The e-mail offers an object page makes once after its first frame, one after the other:
// for a new action, then for an action made from a new defect. Each follows a system setting:
// "Yes" sends without asking, "No" (or no value) never, anything else asks first.

#include "meta/results/result.h"

#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace pages {

inline constexpr const char *newActionEmailQuestion = "Do you want to email the recipient?";
inline constexpr const char *actionFromDefectEmailQuestion = "An Action is created, do you wish to send email?";
inline constexpr const char *relatedActionsContext = "ActionsRelatedToDefect";

// What the offers need of the page that runs them.
struct EmailOfferPage {
    // The page; an offer stops once it is gone.
    QPointer<QWidget> context;
    miravolt_api::ObjectKey objectKey;
    bool isNewAction = false;
    bool shouldSendEmailWhenActionIsCreatedFromNewDefect = false;
};

// The steps the offers take; tests install their own.
struct EmailOfferDependencies {
    // Runs the e-mail command for the key (default: api::sendEmailForActionOrRequestOrReport).
    std::function<QCoro::Task<void>(miravolt_api::ObjectKey key, QObject *context)> send;
    // The question with "Cancel" and "Confirm"; true only for "Confirm" (default: the message
    // dialog).
    std::function<QCoro::Task<bool>(QWidget *context, QString question)> ask;

    static const EmailOfferDependencies &current();
    static void install(EmailOfferDependencies dependencies);
};

class ScopedEmailOfferDependencies {
public:
    explicit ScopedEmailOfferDependencies(EmailOfferDependencies dependencies);
    ~ScopedEmailOfferDependencies();
    ScopedEmailOfferDependencies(const ScopedEmailOfferDependencies &) = delete;
    ScopedEmailOfferDependencies &operator=(const ScopedEmailOfferDependencies &) = delete;

private:
    EmailOfferDependencies m_previous;
};

// Both offers, the second once the first has finished.
QCoro::Task<void> runEmailOffers(EmailOfferPage page);
QCoro::Task<void> sendEmailForNewAction(EmailOfferPage page);
QCoro::Task<void> sendEmailWhenActionIsCreatedFromNewDefect(EmailOfferPage page);

// The defect's related actions, loaded afresh (a list of the same query loaded before the
// action existed must not answer), under the key and value type the lists cache it with.
QCoro::Task<meta::Result<miravolt_api::FindResult>> loadRelatedActions(miravolt_api::ObjectKey defectKey);
// The first row's value in the first column aliased "ID", as an object key; none for an
// empty set, a row without values, no such column or a value that is no key.
std::optional<miravolt_api::ObjectKey> firstRelatedActionKey(const miravolt_api::FindResult &result);

} // namespace pages
