#pragma once

// The style sheet and images compiled into this static library (":/kelvo/..."). A static library's
// resources are registered by hand: once, before the first of them is read.
void registerViewResources();
