#pragma once

#include <QByteArray>

// Keeping secrets (the account password, protected settings) from outliving their use.
namespace SecretMemory {

// Turns core dumps of this process off (and with them other processes' access to its memory
// through ptrace or /proc of the same user), so a crash does not write the password to disk.
// Called first thing in every program's main.
void keepOutOfCoreDumps();

// Overwrites the bytes with zeros in a way the compiler keeps, then empties the array. Only the
// array's own copy is wiped: one still shared with another array is just released.
void wipe(QByteArray &bytes);

} // namespace SecretMemory
