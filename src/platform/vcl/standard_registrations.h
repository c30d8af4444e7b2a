#pragma once
// The component layer's own stored identifiers and classes, registered on first use of either
// registry, so that no static initialiser has to survive the linker.

void EnsureStandardRegistrations();
