#include "views/ViewResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the registration function where it is used: at global scope, outside
// any namespace.
static bool registerResources()
{
    Q_INIT_RESOURCE(resources);
    return true;
}

void registerViewResources()
{
    [[maybe_unused]] static const bool registered = registerResources();
}
