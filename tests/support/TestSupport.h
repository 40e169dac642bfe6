#pragma once

#include <QString>
#include <QTemporaryDir>

// Small helpers the tests share.
namespace TestSupport {

// Path of a built program named by an environment variable that ctest sets (KELVO_CLI, …).
QString programPath(const char *envName);

// True when the test runs as root, so it may make network namespaces.
bool isRoot();

} // namespace TestSupport
