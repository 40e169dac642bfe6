#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The fields of a request's arguments, read and checked. Each reader sets *refusal (unless a
// refusal is set already) when the field is missing or unacceptable, and returns an empty value.
namespace NetdArguments {

// Dial handles are JSON numbers: whole numbers up to 2^52 cross exactly.
inline constexpr qint64 kMostHandle = qint64(1) << 52;

QString text(const QJsonObject &args, const char *key, QString *refusal);
qint64 number(const QJsonObject &args, const char *key, qint64 min, qint64 max, QString *refusal);
bool flag(const QJsonObject &args, const char *key, QString *refusal);
// Bytes sent in base64 (a user name or password as the service handed it out).
QByteArray fromBase64(const QString &base64);
// "adapter": an interface name.
QString adapterName(const QJsonObject &args, QString *refusal);
// "name": the one service the helper starts and stops, the L2TP service.
QString l2tpServiceName(const QJsonObject &args, QString *refusal);

} // namespace NetdArguments
