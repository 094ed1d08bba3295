// The run parameters: process-wide texts taken from the command line (P1 to P5) or set per marker by
// the marker run (P1 to P4, MrkEsbText).
#ifndef QUINDREL_DRIVER_PARAMS_H
#define QUINDREL_DRIVER_PARAMS_H

extern char P1[9];           // first calendar day, yyyymmdd
extern char P2[9];           // last calendar day, yyyymmdd
extern char P3[9];           // first person number
extern char P4[9];           // last person number
extern char P5[10];          // recorder text
extern char MrkEsbText[51];  // MrkEsb of the marker being processed; empty in a parameter run

// Fills every run parameter with NUL.
void Params_Clear();

#endif  // QUINDREL_DRIVER_PARAMS_H
