#pragma once

// The program's list of component types: registers the component classes of every
// floor (shell, player, board, and those above) with the engine's component registry,
// so their templates can be instantiated. Lower floors never list component types;
// a new component type is added here. Idempotent; call it before the first template
// of these classes is used.
void RegisterCoreComponents();
