#pragma once
// The falling field: the ordered set of live bodies, topped up to the configured count
// and spun, lowered, drawn and culled once per drawn frame.

#include "solids/solid.h"

#include <memory>
#include <vector>

using Field = std::vector<std::unique_ptr<Solid>>;

// Fall speed per unit of a body's effective radius, world units per second.
extern float fallScale;

// Seconds by which every drawn frame advances the field: the last timed step, which
// only the idle callback writes; 0 until the first one.
extern float frameDelta;

// The live bodies in creation order; created empty on first use and released, with the
// bodies it still owns, when the process exits.
Field& bodies();

void advanceField();
