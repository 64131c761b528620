// A display that costs nothing: surfaces in plain memory, a palette that only
// keeps its entries, a vertical blank that is always there and a present that
// does nothing. With it, a frame's time is the show's own work alone.
#pragma once

// Sets the display's objects, palettes and logo height, and the show's start
// state, as InitDisplay and the window's creation leave them, on that display.
void UseNullDisplay();
