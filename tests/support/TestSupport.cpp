/*
 * Answers from the process's own environment variables and effective user id.
 */
#include "support/TestSupport.h"

#include <unistd.h>

namespace TestSupport {

QString programPath(const char *envName)
{
    return qEnvironmentVariable(envName);
}

bool isRoot()
{
    return geteuid() == 0;
}

} // namespace TestSupport
