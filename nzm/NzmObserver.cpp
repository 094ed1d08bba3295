/*
 * Holds the one process-wide observer pointer, null until Nzm_SetObserver stores one.
 */
#include "nzm/NzmObserver.h"

const NzmObserver* g_nzmObserver = nullptr;

// Stores the pointer as given; the caller keeps the observer alive.
void Nzm_SetObserver(const NzmObserver* b) { g_nzmObserver = b; }
