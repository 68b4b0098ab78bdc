#pragma once

#include "meta/results/error_rewrite_rule.h"

#include <QRegularExpression>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace meta {

// The ordered rewrite rules of failure texts, grouped by the error code they are bound to.
class ErrorRegistry {
public:
    // `servicesDomain` is the domain of the default services servers ("miravolt.example"),
    // whose failed host lookups get their own text. Without one that rule matches nothing.
    explicit ErrorRegistry(std::string servicesDomain = {});

    const std::vector<std::unique_ptr<ErrorRewriteRule>> &rewriteRules() const { return m_rules; }
    // The rules bound to `errorCode`, in registry order.
    const std::vector<const ErrorRewriteRule *> &rulesFor(const std::string &errorCode) const;

    // ".*Exchange refresh token has failed.*invalid_grant.*", ignoring case, "." matching
    // line ends too: the server's text when a refresh token can no longer be exchanged.
    static const QRegularExpression &exchangeRefreshTokenFailed();

private:
    std::vector<std::unique_ptr<ErrorRewriteRule>> m_rules;
    std::map<std::string, std::vector<const ErrorRewriteRule *>> m_index;
};

} // namespace meta
