// The scroller's message: an opening line, greetings and credits, with blank
// stretches before and after so that the text enters and leaves an empty band.
#include <string_view>

#include "effects/scroller.h"

constexpr char ScrollText[kScrollTextLength + 1] =
    "              "  // 14 spaces
    "KZR PRESENTS MORVATH - A SMALL INTRO IN 640 BY 480 WITH 256 COLOURS.   "
    "GREETINGS TO TEAPOT ARMADA, SOFT LOBSTER, NINE OTTERS, KELP MACHINE, ORBIT FERNS AND WOBBLE FOUNDRY.   "
    "CREDITS - CODE: FENWIRE - GRAPHICS: LUMOSK - MUSIC: BRAZZLE - FONT: PIXWICK - ALL OF KZR, 1998.   BYE FOR NOW."
    "                     ";  // 21 spaces

static_assert(std::string_view(ScrollText).size() == kScrollTextLength, "the message is 319 characters long");
