#pragma once

// The radio rows of the code inputs in the end-to-end tests.

#include "form/code_inputs.h"

#include <QPointer>
#include <QRadioButton>

namespace end_to_end_testing {

// The visible radio button captioned `text` of a code input in `root`; null while none shows.
inline QRadioButton *codeRadio(const QPointer<QWidget> &root, const QString &text)
{
    if (root)
        for (form::SimpleCodeIdInput *input : root->findChildren<form::SimpleCodeIdInput *>())
            for (QRadioButton *radio : input->radioButtons())
                if (radio->isVisible() && radio->text() == text)
                    return radio;
    return nullptr;
}

} // namespace end_to_end_testing
