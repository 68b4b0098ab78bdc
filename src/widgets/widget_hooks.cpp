/*
 * Keeps one slot per hook for the whole process and passes each request to the function installed
 * there, or to the console while the slot is empty. The setters swap the slot's content and return
 * the former one, so a caller can install its own and later put the old one back. Both snack bar
 * forms share one styled slot, and the text form is converted on its way in and out.
 */
#include "widgets/widget_hooks.h"

#include "meta/log/console.h"
#include "meta/results/failure.h"

namespace widgets {

namespace {

// These types are never defined; they serve as names that give each hook a slot of its own.
struct ErrorTag;
struct FormattedTextTag;
struct SnackBarTag;

// The installed hook named by Tag; empty until installed.
template <typename Tag, typename F>
F &hook()
{
    // Each pair of Tag and F has its own static, so the setter and the caller of a hook must name
    // the same pair. It is built on first use, so a hook can be installed at any time.
    static F installed;
    return installed;
}

// A styled presenter handed back as one of text alone; installing it again restores it whole.
struct StyledAsText {
    StyledSnackBarPresenter styled;
    void operator()(QWidget *context, const QString &text) const
    {
        styled(context, SnackBarMessage{.text = text, .textColor = std::nullopt});
    }
};

void print(const QString &text)
{
    meta::consolePrint(text.toStdString());
}

} // namespace

void presentError(QWidget *context, const meta::FailurePtr &error, const DialogActions &actions, bool coalesce)
{
    if (const ErrorPresenter &p = hook<ErrorTag, ErrorPresenter>())
        p(context, error, actions, coalesce);
    else
        meta::consolePrint(error ? error->toString() : std::string("unknown error"));
}

// Passing an empty function brings the console default back.
ErrorPresenter setErrorPresenter(ErrorPresenter p)
{
    return std::exchange(hook<ErrorTag, ErrorPresenter>(), std::move(p));
}

void openFormattedText(QWidget *context, const QString &text)
{
    if (const FormattedTextOpener &o = hook<FormattedTextTag, FormattedTextOpener>())
        o(context, text);
    else
        print(text);
}

FormattedTextOpener setFormattedTextOpener(FormattedTextOpener o)
{
    return std::exchange(hook<FormattedTextTag, FormattedTextOpener>(), std::move(o));
}

void showSnackBar(QWidget *context, const QString &text)
{
    showSnackBar(context, SnackBarMessage{.text = text, .textColor = std::nullopt});
}

void showSnackBar(QWidget *context, const SnackBarMessage &message)
{
    if (const StyledSnackBarPresenter &s = hook<SnackBarTag, StyledSnackBarPresenter>())
        s(context, message);
    else
        print(message.text);
}

SnackBarPresenter setSnackBarPresenter(SnackBarPresenter s)
{
    StyledSnackBarPresenter styled;
    // Finds a wrapper that this setter returned earlier. Say styled presenter A is in force and a
    // text presenter B is installed: the caller gets A wrapped as text. Handing that back
    // reinstalls A itself, so text colours work again.
    if (const auto *handedBack = s.target<StyledAsText>())
        styled = handedBack->styled; // a presenter handed back earlier: restored whole
    else if (s)
        styled = [s = std::move(s)](QWidget *context, const SnackBarMessage &message) { s(context, message.text); };
    StyledSnackBarPresenter previous = setStyledSnackBarPresenter(std::move(styled));
    // A wrapper around an empty presenter would test as set and throw when called, so an empty
    // slot comes back as an empty function.
    if (!previous)
        return {};
    return StyledAsText{std::move(previous)};
}

StyledSnackBarPresenter setStyledSnackBarPresenter(StyledSnackBarPresenter s)
{
    return std::exchange(hook<SnackBarTag, StyledSnackBarPresenter>(), std::move(s));
}

} // namespace widgets
