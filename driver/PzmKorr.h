// The PZM correction pass of the marker run.
#ifndef QUINDREL_DRIVER_PZMKORR_H
#define QUINDREL_DRIVER_PZMKORR_H

// Writes one "NZA" marker per step row (NzaSa 6) of the person pnr whose NzaDtm falls on day
// (yyyymmdd): order and operation of the row, its NzaDtm as MrkMdt. A failed insert is logged and
// skipped; a failed read ends the pass, logged with its status. Markers written stay.
void Mrk_NzaPzmKorr(const char* day, const char* pnr);

#endif  // QUINDREL_DRIVER_PZMKORR_H
