// What only the threaded build's host sets.
#include "platform/web/web_host.h"

// The worklet wakes the feeder at each quantum it takes and the program at
// each buffer it queues; the feeder's own look at the ring serves the page
// with no sound, whose frames it takes at the real-time rate.
const double kWebFeedSliceMs = 5;
