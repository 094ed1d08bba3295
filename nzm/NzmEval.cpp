#include "nzm/NzmEval.h"

// The evaluation passes arrive with the state machine; until then a person-day is built and cleaned up.
void Nzm_PA_Auswerten(const char*, PersonDay*, const char*) {}

void Nzm_TAG_Auswerten(const char*, PersonDay*, const char*) {}
