#pragma once

// A link service a test drives: an initial link, links sent on demand, or no service at all.

#include "platform/application_links.h"

class FakeApplicationLinks final : public platform::ApplicationLinks {
public:
    bool available() const override { return present; }
    std::optional<QString> initialLink() const override { return initial; }
    void send(const QString &text) { Q_EMIT linkReceived(text); }

    bool present = true;
    std::optional<QString> initial;
};
