// Table definitions. Column types: T<n> text of n characters, I 32-bit integer, S 16-bit integer,
// D double, DT date and time. Index columns prefixed with "@" are date columns: SQLite indexes
// datetime(col), the expression its statements compare (see DbBackend.h).
#include "db/DbSchema.h"

#include <cstring>
#include <sstream>

namespace {

struct TableDef {
  const char* name;
  const char* columns;                   // "Name Type, ..."
  const char* indexes[4];                // "u:col,col" unique or "i:col,col"
};

const TableDef kTables[] = {
    {"Kvs510Prv",
     "PrvPnr T8, PrvGvo DT, PrvGbi DT, PrvBer I, PrvKst T10, PrvFbe T10, PrvMmb I, PrvZf1 T30, PrvZf2 T30, "
     "PrvZf3 T30, PrvDna T3, PrvDwn T8, PrvAwa I, PrvAwn T8, PrvAnw I, PrvAvn DT, PrvAbi DT, PrvApl I, "
     "PrvApp I, PrvPzm I, PrvSta S, PrvErf T8, PrvNam T50, PrvStr T50, PrvOrt T50",
     {"u:PrvPnr"}},
    {"Kvs591Nzp",
     "NzpAkz I, NzpGvn DT, NzpGbi DT, NzpAak I, NzpAwt I, NzpKjh I, NzpKmn I, NzpKwo I, NzpKtg I, "
     "NzpAan I, NzpVfh I, NzpNfh I, NzpAus T8, NzpMrk I, NzpAdt DT",
     {"u:NzpAkz,@NzpGvn,@NzpGbi"}},
    {"Kvs501Apk",
     "ApkApk T12, ApkBz1 T30, ApkBz2 T30, ApkTxt T10, ApkSts S, ApkSis S, ApkKun T7, ApkKb1 T30, "
     "ApkKb2 T30, ApkBgs DT, ApkEns DT, ApkAfo S, ApkEaf S, ApkTnr T20, ApkTb1 T30, ApkTb2 T30, ApkSme D, "
     "ApkIme D, ApkMee T3, ApkBdi DT, ApkEdi DT, ApkFbe T10, ApkKst T10, ApkZf1 T30, ApkZf2 T30, "
     "ApkZf3 T30, ApkKnz T1, ApkSsn S, ApkDna T3, ApkDwn T8, ApkSta S, ApkErf T8, ApkAba I",
     {"u:ApkApk"}},
    {"Kvs565Map",
     "MapBnr I, MapObj T3, MapPnr T8, MapApl T10, MapApk T12, MapApp T5, Map00E T1, Map00R T1, "
     "Map00A T1, Map00U T1, Map00S T1, Map006 T1, Map007 T1, Map008 T1, Map009 T1, Map010 T1, Map011 T1, "
     "Map012 T1, Map013 T1, Map014 T1, Map015 T1, Map016 T1, MapMdt DT, MapMzt DT, MapErf T8, MapSts T1, "
     "MapUbg T5, MapTnr T20",
     {"i:MapObj,MapPnr"}},
    {"Kvs590Nza",
     "NzaSa S, NzaApl T10, NzaApk T12, NzaApp T5, NzaPnr T10, NzaDtm DT, NzaBeg I, NzaBbn I, NzaBln I, "
     "NzaBmk T3, NzaEdt DT, NzaEnd I, NzaEbn I, NzaEln I, NzaEmk T3, NzaUbg T5, NzaRau I, NzaVar I, "
     "Nza00A I, Nza00U I, Nza00S I, NzaEmo T10, NzaWtg I, NzaJtg I, NzaTtp T3, NzaJwo T4, NzaWoc I, "
     "NzaPzm I, NzaMaz I, NzaNzr D, NzaBzr D, NzaUzr D, NzaPzr D, NzaRbz D, NzaNza D, NzaBzA D, NzaUza D, "
     "NzaPza D, NzaAbz D, NzaNzu D, NzaBzu D, NzaPzu D, NzaUbz D, NzaSol D, NzaIst D, NzaPau D, NzaRf1 D, "
     "NzaRf2 D, NzaRf3 D, NzaFnr I, NzaDat DT, NzaErf T8, NzaGum D, NzaAum D, NzaTnr T20",
     {"u:NzaSa,NzaApl,NzaApk,NzaApp,NzaPnr,@NzaDtm", "i:NzaSa,NzaPnr,@NzaDtm", "i:NzaSa,NzaPnr,@NzaEdt",
      "i:NzaSa,NzaApl,NzaApk,NzaApp,NzaPnr,@NzaEdt"}},
    {"Kvs563Mrk",
     "MrkKng T3, MrkApl T10, MrkApk T12, MrkApp T5, MrkPnr T8, MrkMdt DT, MrkDat DT, MrkObj T3, MrkBnr I, "
     "MrkEsb T8",
     {"u:MrkKng,MrkApl,MrkApk,MrkApp,MrkPnr,MrkBnr,@MrkMdt", "i:MrkKng,MrkApl,MrkApk,MrkApp,@MrkMdt"}},
    {"Kvs554Err",
     "ErrErf T8, ErrEdt DT, ErrBer T3, ErrPnr T8, ErrApl T10, ErrApk T12, ErrApp T5, ErrFnr I, ErrBnr I, "
     "ErrPgm T10, ErrFun T3, ErrDat DT, ErrObj T3",
     {"i:ErrPnr,ErrBer,ErrFun,@ErrEdt"}},
    {"KvSystem.Kvs133Bak", "BakDtm DT, BakJhr I, BakMon I, BakTag I, BakWch I, BakWtg I, BakJtg I",
     {"u:@BakDtm"}},
    {"Kvs327Tag",
     "TagPnr T8, TagTag DT, TagVon DT, TagUhr DT, TagBis DT, TagEnd DT, TagTgb T5, TagOne I",
     {"u:TagPnr,@TagTag"}},
    {"Kvs328Bup",
     "BupPnr T8, BupVon DT, BupUhr DT, BupFkt I, BupBis DT, BupEnd DT, BupFfk I, BupTvo I, BupTbi I, "
     "BupAvo I, BupAbi I, BupWzv I, BupWzb I",
     {"i:BupPnr,@BupVon"}},
    {"Kvs329Ztg", "ZtgPnr T8, ZtgVon DT, ZtgAzt T7, ZtgAgr T5, ZtgTtp T3", {"u:ZtgPnr,@ZtgVon"}},
    {"Kvs140Azv",
     "AzvNum T7, AzvGvo DT, AzvPsm T5, AzvMav I, AzvMab I, AzvNov I, AzvNob I, AzvGlv I, AzvGlb I, "
     "AzvKev I, AzvKeb I, AzvSol I",
     {"u:AzvNum,@AzvGvo"}},
    {"Kvs322Gaz",
     "GazPnr T8, GazDtm DT, GazMav I, GazMab I, GazNov I, GazNob I, GazKev I, GazGlv I, GazGlb I, "
     "GazKeb I, GazSol I",
     {"u:GazPnr,@GazDtm"}},
    {"Kvs143Pse", "PseNum T5, PseLfd I, PseVon I, PseBis I, PseMin I, PseMax I, PseInt I, PsePse I",
     {"u:PseNum,PseLfd"}},
    {"Kvs323Gps",
     "GpsPnr T8, GpsDtm DT, GpsLfd I, GpsVon I, GpsBis I, GpsMin I, GpsMax I, GpsInt I, GpsPse I",
     {"u:GpsPnr,@GpsDtm,GpsLfd"}},
    {"Kvs561Mlt",
     "MltErf T8, MltDat T14, MltLfn I, MltObj T3, MltPnr T8, MltApl T10, MltApk T12, MltApp T5, "
     "Mlt00E T1, Mlt00R T1, Mlt00A T1, Mlt00S T1, Mlt00U T1, MltBkg T1, MltPbe T1, MltArg T10, "
     "MltEmo T10, MltTtp T3, MltWoc I, MltWtg I, MltJtg I, MltJwo T4, MltMdt DT, MltUbg T5",
     {"i:MltErf,MltDat,MltLfn"}},
};

std::string ColumnType(const std::string& type, bool pg) {
  if (type == "I") return pg ? "integer" : "INTEGER";
  if (type == "S") return pg ? "smallint" : "INTEGER";
  if (type == "D") return pg ? "double precision" : "REAL";
  if (type == "DT") return pg ? "timestamp(0) without time zone" : "TEXT";
  // Text compares byte by byte on both backends, as the program's range selections expect.
  return pg ? "varchar(" + type.substr(1) + ") COLLATE \"C\"" : "TEXT";
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The table name without its schema, for index names.
std::string BaseName(const char* table) {
  const char* dot = strchr(table, '.');
  return dot ? dot + 1 : table;
}

}  // namespace

std::string Db_SchemaText(const char* kind) {
  bool pg = strcmp(kind, "postgresql") == 0;
  std::ostringstream out;
  if (pg) out << "CREATE SCHEMA IF NOT EXISTS KvSystem;\n";
  for (const TableDef& t : kTables) {
    std::string table = t.name;
    if (!pg && table.compare(0, 9, "KvSystem.") == 0) table = table.substr(9);
    out << "CREATE TABLE IF NOT EXISTS " << table << " (";
    std::stringstream cols(t.columns);
    std::string col;
    bool first = true;
    while (std::getline(cols, col, ',')) {
      col = Trim(col);
      size_t sp = col.find(' ');
      out << (first ? "" : ", ") << col.substr(0, sp) << " " << ColumnType(col.substr(sp + 1), pg);
      first = false;
    }
    out << ");\n";
    for (int i = 0; i < 4 && t.indexes[i]; i++) {
      const char* def = t.indexes[i];
      bool unique = def[0] == 'u';
      std::stringstream keys(def + 2);
      std::string key, list;
      while (std::getline(keys, key, ',')) {
        if (!list.empty()) list += ", ";
        if (key[0] == '@') list += pg ? key.substr(1) : "datetime(" + key.substr(1) + ")";
        else list += key;
      }
      out << "CREATE " << (unique ? "UNIQUE " : "") << "INDEX IF NOT EXISTS " << BaseName(t.name) << "_"
          << (unique ? "key" : "i" + std::to_string(i)) << " ON " << table << " (" << list << ");\n";
    }
  }
  // A work-list key is claimed by one pass at a time (see Mlt_KeyClaim).
  out << "CREATE UNIQUE INDEX IF NOT EXISTS Kvs561Mlt_claim ON Kvs561Mlt (MltDat) WHERE MltErf = 'Nza_RSV';\n";
  return out.str();
}

DbStatus Db_CreateSchema(DbBackend* be) {
  return be->Exec(Db_SchemaText(be->Kind()).c_str());
}

DbStatus Db_CheckSchema(DbBackend* be, std::string* missing) {
  bool pg = strcmp(be->Kind(), "postgresql") == 0;
  for (const TableDef& t : kTables) {
    std::string table = t.name;
    if (!pg && table.compare(0, 9, "KvSystem.") == 0) table = table.substr(9);
    DbStatus st = be->Exec(("SELECT 1 FROM " + table + " WHERE 1=0").c_str());
    if (st) {
      if (missing) *missing = t.name;
      return st;
    }
  }
  return kDbOk;
}
