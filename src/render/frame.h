#pragma once
// One whole frame: clear, box edges, axis lines, the falling field, swap.

void drawFrame();
