#pragma once
// What the solids layer offers: the Solid body, its kinds, and its drawing.

#include "solids/solid.h"
