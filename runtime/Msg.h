// The message log: one text record per failure and per run start, appended to a file that
// several processes may share, written through to disk record by record, and rotated into a backup
// file after more than 3000 records of this process.
#ifndef QUINDREL_RUNTIME_MSG_H
#define QUINDREL_RUNTIME_MSG_H

#include <cstddef>
#include <cstdint>

// Type bits of MsgRec::MsgArt and the word each gives in line 4 of a record.
enum : int32_t {
  kMsgData = 1,     // "DMSG ": the data block Daten/DatenLen is appended
  kMsgText = 2,     // "SMSG ": the text block Zusatz is appended
  kMsgFehler = 4,   // "FMSG ": every message of this program
  kMsgWarnung = 8,  // "WMSG "
  kMsgCheck = 16,   // "CMSG "
};

// The record a caller hands to Msg_Write. The caller builds it in its own frame (start from a cleared
// record, MsgRec m = {};) and keeps ownership of everything it points to; the writer copies what it
// needs. Fields are read only for the type bits that name them; a NULL text is written as empty.
struct MsgRec {
  const char* Funktion;  // name of the reporting function or operation
  const char* Message;   // name of the failed database operation, or a sentence
  int32_t MsgArt;        // type bits above; a record may carry several
  int32_t ErrorCode;     // the status or count being reported
  const void* Daten;     // data block, written only for type bit 1
  int32_t DatenLen;      // length of Daten in bytes; 0 or less writes an empty block
  const char* Zusatz;    // text block, written only for type bit 2
};

// Sets the log state: the type mask (a record is written only when MsgArt AND mask > 0), the file name
// ("msg.dat" when name is NULL or empty; backslashes become "/"), the backup name derived
// from it, and the rotation threshold 3000. The write count is left as it is. Cannot fail.
void Msg_Init(int32_t mask, const char* name);

// Appends one record to the log file, whole or not at all. A CR, LF or 0xFE byte in Funktion or Message
// is written as a blank, so that the record keeps its lines. Returns nothing and reports nothing: a
// record that cannot be written is dropped and not counted. Waits in 333 ms steps, without limit, while another process
// holds the log file.
void Msg_Write(const MsgRec* rec);

// Writes a type-4 ("FMSG ") record: how every failure of this program is reported. Cannot fail.
void Msg_Fehler(const char* funktion, const char* message, int32_t code);

// Hands every record that the mask lets through to listen instead of the file, while it is set
// (nullptr: the file again). The companion tool shows a computation's failures this way, where they
// occur, and leaves the batch's log alone. Cannot fail.
void Msg_SetListener(void (*listen)(void* ctx, const MsgRec* rec), void* ctx);

// Calls before() ahead of every record (nullptr: nothing). The database session sets it to report the
// statuses of writes still on their way first, so that the log keeps the statements' order.
void Msg_SetBeforeWrite(void (*before)());

// For tests: the rotation threshold (the program keeps 3000, which Msg_Init sets), the write count of
// this process (set back to 0 by Msg_ResetCount), and the current file and backup names.
void Msg_SetThreshold(int32_t threshold);
int32_t Msg_WriteCount();
void Msg_ResetCount();
const char* Msg_FileName();
const char* Msg_BackupName();

// Test seam, never called by the program: every wait of the writer (for the lock, and between the
// rotation's retries) calls sleep(ms) instead of sleeping (nullptr: it sleeps again), so that a test
// sees the writer wait and decides when it tries again.
void Msg_SetSleep(void (*sleep)(int ms));

// Writes the backup name of name into out (size bytes): the extension of the last path component (from
// its last ".") replaced by ".old", or ".old" appended when it has none. Cut to fit out.
void Msg_MakeBackupName(const char* name, char* out, size_t size);

#endif  // QUINDREL_RUNTIME_MSG_H
