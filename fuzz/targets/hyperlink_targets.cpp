// The texts of a record's hyperlinks (what the server made of its link templates), as a tap
// on one reads them: the client's own deep links (host "assets.example") go to the deep-link
// handler, web and mail addresses to the system, anything else is refused. Nothing but an
// http or https address with a host, or a mailto address, may reach the system.
#include "form/task_drawer_model.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString link = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const form::HyperlinkTarget target = form::hyperlinkTarget(link, QStringLiteral("assets.example"));
    if (target.kind == form::HyperlinkTarget::Kind::External) {
        const QString scheme = target.url.scheme().toLower();
        const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !target.url.host().isEmpty();
        if (!web && scheme != QLatin1String("mailto"))
            std::abort();
    }
    if (target.kind == form::HyperlinkTarget::Kind::Refused && !target.url.isEmpty())
        std::abort();
    return 0;
}
