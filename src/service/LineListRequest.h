#pragma once

#include "service/LineList.h"

#include <QString>

#include <optional>

class HttpTransport;
struct ServiceProfile;
struct Session;

// The two line list requests: GET of vpnlist (at login) or flushvpnlist (refresh) on accounthost
// in the user's language, with the query "viewstr=…&&viewuser=…" (two "&", as the service
// expects). Both values are percent-encoded, so a user name with "&", "#" or a blank cannot
// change the query; letters and digits go out unchanged.
enum class LineListKind { Login, Refresh };

QString lineListAddress(const Session &session, LineListKind kind, const QString &user, const HttpTransport &transport);

// Fetches and reads the line list for user (the trimmed login name). Nothing when the request
// failed or the answer is empty; the caller keeps or clears its list as its step says.
std::optional<LineList> fetchLineList(const Session &session, LineListKind kind, const QString &user,
                                      const ServiceProfile &profile, const HttpTransport &transport);
