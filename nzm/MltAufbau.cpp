#include "nzm/MltAufbau.h"

// The builders arrive with the run; until then no day is computed.
int PA_TagPruefen(PersonDay*) { return 0; }

void Mlt_PA_Aufbau(const char*, PersonDay*, int) {}

void Mlt_PA_Loeschen(const char*) {}
