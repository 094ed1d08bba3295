/*
 * Holds the run parameters as fixed character buffers shared across the process, and clears all of
 * them together.
 */
#include "driver/Params.h"

#include <cstring>

char P1[9];
char P2[9];
char P3[9];
char P4[9];
char P5[10];
char MrkEsbText[51];

// Each memset uses sizeof on the array itself, so every byte is cleared, including the
// terminator's place.
void Params_Clear() {
  memset(P1, 0, sizeof P1);
  memset(P2, 0, sizeof P2);
  memset(P3, 0, sizeof P3);
  memset(P4, 0, sizeof P4);
  memset(P5, 0, sizeof P5);
  memset(MrkEsbText, 0, sizeof MrkEsbText);
}
