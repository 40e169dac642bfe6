/*
 * Clears the process's dumpable flag and zeroes byte arrays before their release.
 */
#include "core/SecretMemory.h"

#include <cstring>
#include <sys/prctl.h>

namespace SecretMemory {

void keepOutOfCoreDumps()
{
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void wipe(QByteArray &bytes)
{
    // On shared bytes data() would detach, and only the new copy would be zeroed.
    if (!bytes.isEmpty() && bytes.isDetached())
        ::explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace SecretMemory
