#pragma once

// A part of the program kept in a library of its own, libkelvo-NAME.so, and loaded the first
// time it is needed: a start that never needs it does not pay for what it links (D-Bus, OpenCC).
// It is looked for beside the program (the build tree) and in ../lib/kelvo from the program's
// directory (the package). A module is never unloaded.
namespace LoadableModule {

// The exported function of the module, or nullptr when the module cannot be loaded or lacks
// it (told once, in a debug line).
void *function(const char *module, const char *name);

template <typename Function>
Function *function(const char *module, const char *name)
{
    return reinterpret_cast<Function *>(function(module, name));
}

} // namespace LoadableModule
