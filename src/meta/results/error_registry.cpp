/*
 * Builds the ordered table that turns technical error texts into display texts. The constructor
 * appends the rules to an owning list, then indexes them by error code with plain pointers to the
 * owned rules. A lookup by code yields its candidates in registration order, and
 * Errors::displayValue() takes the first that matches. A specific rule therefore has to be added
 * before a broader one of the same code.
 */
#include "meta/results/error_registry.h"

namespace meta {

namespace {

using Options = QRegularExpression::PatternOptions;

// Multiline lets ^ and $ match at line breaks too, but a dot still does not cross them.
constexpr Options standard = QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption;

const char *const contactFailed =
    "could not be contacted.\n\nCheck the following:\n- The internet is available\n"
    "- If applicable, check that your VPN is suitably configured.";

// "<what> could not be contacted. …"
std::string contactFailedFor(const char *what)
{
    // `what` has to end in a space because the shared text starts mid-sentence: "Server '$1' "
    // gives "Server '$1' could not be contacted.", with $1 left for the rule to fill in.
    std::string text = what;
    text += contactFailed;
    return text;
}

const char *const badCertificate =
    "Server is configured with a certificate that is incomplete, not known to this device, expired or is "
    "invalid: $1.\n\nUse a web browser to inspect certificate problems with this server.";

std::unique_ptr<ErrorRewriteRule> rule(const char *errorCode, const QString &pattern, std::string replacement,
                                       Options options = standard)
{
    return std::make_unique<RegExpErrorRewriteRule>(errorCode, QRegularExpression(pattern, options),
                                                    std::move(replacement));
}

// The domain with its dots left as the any-character wildcard; no domain matches nothing.
QString servicesHostPattern(const std::string &domain)
{
    // An empty negative lookahead fails at every position, so without a domain the rule stays in
    // the table but is inert.
    if (domain.empty())
        return QStringLiteral("(?!)");
    QString escaped = QRegularExpression::escape(QString::fromStdString(domain));
    // escape() has turned "api.example" into "api\.example"; this takes the backslash out again,
    // while other special characters stay escaped.
    escaped.replace(QStringLiteral("\\."), QStringLiteral("."));
    return QStringLiteral("SocketException:.*Failed host lookup:.*'services.*.") + escaped + QStringLiteral("'.*");
}

} // namespace

ErrorRegistry::ErrorRegistry(std::string servicesDomain)
{
    const QString refused = QStringLiteral(R"(SocketException:.*Connection refused.* address = ([^,]+), port = (.*))");
    const QString lookup = QStringLiteral(R"(SocketException:.*Failed host lookup:.*'([^']+)'.*)");
    // The group ends before the first parenthesis: "CERTIFICATE_VERIFY_FAILED: expired (x)"
    // captures "expired ".
    const QString verifyFailed = QStringLiteral(R"(.*CERTIFICATE_VERIFY_FAILED: ([^\(]+).*)");
    const QString pkcs12 = QStringLiteral(".*BAD_PKCS12_DATA.*");

    m_rules.push_back(rule("unavailable", QStringLiteral(R"(HttpConnection status [\d+])"), "Server is not available"));
    m_rules.push_back(rule("unavailable",
                           QStringLiteral("No connection could be made because the target machine actively refused it"),
                           "Server is not available: Server is in maintenance mode."));
    m_rules.push_back(rule("unavailable", refused,
                           "Server is not available.\n\nConnection was refused when trying to contact \n'$1'"));
    // Has to stay ahead of the general lookup rule below, which also matches these messages and
    // would win if it came first.
    m_rules.push_back(rule("unavailable", servicesHostPattern(servicesDomain),
                           contactFailedFor("Miravolt Services ")));
    m_rules.push_back(rule("unavailable", lookup, contactFailedFor("Server '$1' ")));
    m_rules.push_back(rule("unavailable", verifyFailed, badCertificate));
    // A rule is bound to one code, so a pattern expected under two codes is registered once for
    // each.
    m_rules.push_back(rule("aborted", verifyFailed, badCertificate));
    m_rules.push_back(rule("aborted", QStringLiteral(R"(.*NOT_PROC_TYPE([^\(]+).*)"), badCertificate));
    m_rules.push_back(rule("unavailable", pkcs12, "Bad certificate data"));
    m_rules.push_back(rule("aborted", pkcs12, "Bad certificate data"));
    // The explicit \n is needed because a dot stops at line ends; the two phrases must stand on
    // adjacent lines.
    m_rules.push_back(rule("internal", QStringLiteral(R"(.*Creating a user session.*\n.*An error has occurred.*)"),
                           "The selected server could not create a session.\nTry again in a moment, otherwise "
                           "contact your Miravolt Administrator."));
    m_rules.push_back(rule("aborted", lookup, contactFailedFor("Server '$1' ")));
    m_rules.push_back(rule("deadline_exceeded", QStringLiteral("Deadline exceeded"), "Request timeout"));
    // Leaves out the multiline option, as ^$ would otherwise match a blank line inside a longer
    // message. A failure without a message is matched as empty text, so it gets this text too.
    m_rules.push_back(rule("unavailable", QStringLiteral("^$"), "No response returned.",
                           QRegularExpression::CaseInsensitiveOption));
    // Takes the shared pattern, so this text and notAuthenticatedWithService() recognise the same
    // message.
    m_rules.push_back(std::make_unique<RegExpErrorRewriteRule>("invalid_argument", exchangeRefreshTokenFailed(),
                                                               "Your session has ended. Please sign in again."));
    m_rules.push_back(rule("resource_exhausted", QStringLiteral(".*received message larger than max.*"),
                           "The data requested is more than what can be sent.\n\nConsider using a filter to limit "
                           "results or reduce the number of fields displayed."));

    // optimize() compiles each pattern now instead of at its first match. The indexed pointers
    // stay valid because m_rules owns the rules and does not change after this loop.
    for (const auto &r : m_rules) {
        if (auto *regExp = dynamic_cast<RegExpErrorRewriteRule *>(r.get()))
            regExp->pattern().optimize();
        m_index[r->errorCode()].push_back(r.get());
    }
}

const std::vector<const ErrorRewriteRule *> &ErrorRegistry::rulesFor(const std::string &errorCode) const
{
    // Static, so that an unknown code can return a reference to an empty list; find() adds no
    // entry to the index.
    static const std::vector<const ErrorRewriteRule *> none;
    const auto it = m_index.find(errorCode);
    return it == m_index.end() ? none : it->second;
}

const QRegularExpression &ErrorRegistry::exchangeRefreshTokenFailed()
{
    static const QRegularExpression pattern(QStringLiteral(".*Exchange refresh token has failed.*invalid_grant.*"),
                                            standard | QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

} // namespace meta
