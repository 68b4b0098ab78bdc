/*
 * Breaks off a network reply that outgrows a byte limit and words the message for it. The caller
 * and the connected lambda share ownership of the flag, so it outlives the reply.
 */
#include "api/http/answer_limit.h"

#include <QNetworkReply>

namespace api {

std::shared_ptr<const bool> limitAnswerBytes(QNetworkReply *reply, qint64 maxBytes)
{
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLarge, maxBytes](qint64 received, qint64 total) {
                         // The total is -1 while the size is unknown, so the received bytes are
                         // checked too. The flag is set before abort(), which makes the reply
                         // finish.
                         if (!*tooLarge && (received > maxBytes || total > maxBytes)) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });
    return tooLarge;
}

std::string answerTooLargeText(qint64 maxBytes)
{
    const auto size = [maxBytes]() -> std::string {
        // The largest unit that divides evenly wins: 1572864 bytes read "1536 KiB".
        if (maxBytes > 0 && maxBytes % (1024 * 1024) == 0)
            return std::to_string(maxBytes / (1024 * 1024)) + " MiB";
        if (maxBytes > 0 && maxBytes % 1024 == 0)
            return std::to_string(maxBytes / 1024) + " KiB";
        return std::to_string(maxBytes) + " bytes";
    };
    return "The answer is larger than " + size();
}

} // namespace api
