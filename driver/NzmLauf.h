// The run modes and the person-day loop.
#ifndef QUINDREL_DRIVER_NZMLAUF_H
#define QUINDREL_DRIVER_NZMLAUF_H

// The parameter run: persons P3..P4 over the days P1..P2, when the run-control row switches it on.
void Nzm_ParameterLauf();

// The marker run: one pass of the person-day loop per "NZM" marker, each marker deleted after its pass.
void Nzm_MerkerLauf();

#endif  // QUINDREL_DRIVER_NZMLAUF_H
