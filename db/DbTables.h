// Every table of the program, each described once beside its operations (DbTable.h). The schema is made
// from these descriptions. Internal to db/.
#ifndef QUINDREL_DB_DBTABLES_H
#define QUINDREL_DB_DBTABLES_H

#include "db/DbTable.h"

const DbTableDesc& Db_TablePrv();  // Dbstd.cpp
const DbTableDesc& Db_TableNzp();
const DbTableDesc& Db_TableApk();
const DbTableDesc& Db_TableMap();  // DbMel.cpp
const DbTableDesc& Db_TableNza();
const DbTableDesc& Db_TableMrk();
const DbTableDesc& Db_TableErr();  // DbErr.cpp
const DbTableDesc& Db_TableBak();  // DbBak.cpp
const DbTableDesc& Db_TableTag();  // DbTag.cpp
const DbTableDesc& Db_TableBup();
const DbTableDesc& Db_TableZtg();
const DbTableDesc& Db_TableAzv();
const DbTableDesc& Db_TableGaz();
const DbTableDesc& Db_TablePse();
const DbTableDesc& Db_TableGps();
const DbTableDesc& Db_TableMlt();  // DbMlt.cpp

#endif  // QUINDREL_DB_DBTABLES_H
