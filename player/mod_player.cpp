/*
 * Gives the program's shared player record its storage, with static lifetime.
 */
#include "player/mod_player.h"

ModPlayer modPlayer;
