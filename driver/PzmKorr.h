// The PZM correction pass of the marker run.
#ifndef QUINDREL_DRIVER_PZMKORR_H
#define QUINDREL_DRIVER_PZMKORR_H

// Writes one "NZA" marker per step row of the person on the day (yyyymmdd).
void Mrk_NzaPzmKorr(const char* day, const char* pnr);

#endif  // QUINDREL_DRIVER_PZMKORR_H
