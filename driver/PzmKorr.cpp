#include "driver/PzmKorr.h"

// The correction pass arrives with the step rows it reads.
void Mrk_NzaPzmKorr(const char*, const char*) {}
