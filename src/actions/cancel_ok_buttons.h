#pragma once

// The "Cancel" and "Ok" bar of a dialog whose body answers cancel() and accept(); a tap after
// the body has gone does nothing.

#include "widgets/buttons/buttons_bar.h"

#include <QPointer>

#include <memory>

namespace actions {

template <typename Body>
widgets::ButtonsBar *cancelOkButtons(const std::shared_ptr<QPointer<Body>> &body)
{
    return widgets::BuildButtonsBar({{QStringLiteral("Cancel"), widgets::ButtonType::secondary,
                                      [body] {
                                          if (*body)
                                              (*body)->cancel();
                                      }},
                                     {QStringLiteral("Ok"), widgets::ButtonType::primary, [body] {
                                          if (*body)
                                              (*body)->accept();
                                      }}});
}

} // namespace actions
