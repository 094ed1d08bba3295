/*
 * Keeps one global observer pointer, null until Nzm_SetBeobachter sets it.
 */
#include "nzm/NzmBeobachter.h"

const NzmBeobachter* g_nzmBeobachter = nullptr;

// Stores b as given; passing null clears it again.
void Nzm_SetBeobachter(const NzmBeobachter* b) { g_nzmBeobachter = b; }
