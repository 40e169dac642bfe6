#pragma once

#include <QString>

struct ServiceProfile;

// An independent scrambler, written as the service would: base64-encode, then swap the first two
// blocks back, pass by pass in reverse order. Tests make their scrambled fixtures with it.
namespace TestScrambler {
QString address(const QString &plain, const ServiceProfile &profile);
QString credential(const QString &plain, const QString &filler, const ServiceProfile &profile);
} // namespace TestScrambler
