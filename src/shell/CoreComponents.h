#pragma once

// Registers the component classes of the board, player and shell layers with the
// engine's component registry, so their templates can be instantiated. Idempotent;
// call it before the first template of these classes is used.
void RegisterCoreComponents();
