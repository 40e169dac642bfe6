#pragma once

#include "service/ServiceProfile.h"

#include <QByteArray>
#include <QString>

// The service's side of the scrambled text forms: the client undoes each pass (swap two blocks,
// then base64-decode), so the service base64-encodes and swaps back, passes in reverse order.
namespace Scrambler {

// A line server address, as the line list carries it.
QString address(const QString &clear, const ServiceProfile &profile);
// A line password, as the full-credential authorisation answer carries it.
QString credential(const QByteArray &clear, const ServiceProfile &profile);
// A line user name: base64 twice.
QString userName(const QByteArray &clear);

} // namespace Scrambler
