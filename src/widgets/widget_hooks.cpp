#include "widgets/widget_hooks.h"

#include "meta/log/console.h"
#include "meta/results/failure.h"

namespace widgets {

namespace {

struct ErrorTag;
struct FormattedTextTag;
struct SnackBarTag;

// The installed hook named by Tag; empty until installed.
template <typename Tag, typename F>
F &hook()
{
    static F installed;
    return installed;
}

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
    if (const SnackBarPresenter &s = hook<SnackBarTag, SnackBarPresenter>())
        s(context, text);
    else
        print(text);
}

SnackBarPresenter setSnackBarPresenter(SnackBarPresenter s)
{
    return std::exchange(hook<SnackBarTag, SnackBarPresenter>(), std::move(s));
}

} // namespace widgets
