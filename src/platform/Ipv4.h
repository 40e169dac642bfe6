#pragma once

// The IPv4 text rules live in core (the resolver uses them too); this name stays for the code that
// includes it from here.
#include "core/Ipv4.h"
