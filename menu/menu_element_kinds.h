// The element kinds of this build, registered with the menu loader by name.
//
// The loader (menu/menu_loader.h) creates an element for each XML element named after a kind it
// knows; this file tells it every kind this build has, so the loader itself depends on none of
// them and each element kind may use the loader. Call RegisterMenuElementKinds before the first
// menu is read (the live menu does). Main thread only.
#pragma once

// Registers the kinds once per process; an id already registered keeps its factory.
void RegisterMenuElementKinds();
