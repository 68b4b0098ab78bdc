#pragma once

// One request to an outside address-search service. Its address carries the access key, the
// typed text and the position, so a failure names only the service's host and path.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace map {

class AddressServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AddressServiceAnswer {
    int status = 0;
    QByteArray body;
};

using AddressServiceHeaders = std::vector<std::pair<QString, QString>>;

// "scheme://host[:port]/path" of `url`: no query, no user information.
std::string addressServiceLabel(const QUrl &url);

// Sends a GET (or a POST with `body`) and reads the whole answer; throws AddressServiceError
// when no answer comes.
QCoro::Task<AddressServiceAnswer> sendAddressServiceRequest(QByteArray method, QUrl url, AddressServiceHeaders headers,
                                                           QByteArray body = {});

} // namespace map
