#include "driver/NzmLauf.h"

// The run modes arrive with the person-day loop; until then a run connects, logs its start and ends.
void Nzm_ParameterLauf() {}

void Nzm_MerkerLauf() {}
