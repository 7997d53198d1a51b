/*
** The family table and "ChooseCpuService": every row answered, unknown codes, only the low
** 32 bits of "type", and parameters of the wrong kind.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "cpu/family.h"
#include "cpudetect/codes.h"
#include "json/json.h"

namespace {

/* The result's members as checked by the tests; absent strings read as "<absent>". */
struct Answer {
  bool has_info = false;
  // A value that no family code has, so a "cpuType" that was never stored can't pass for the 0 of
  // an unknown family.
  int64_t type = -99;
  std::string service, acronym, msg;
  // Starts as true because the tests expect false: a response without a usable "fatal" member then
  // fails instead of passing by default.
  bool fatal = true;
  std::string last_key;
  uint32_t members = 0;
};

// Calls the method and copies what the tests look at into an Answer. The params stay the caller's
// to free, and may be null; the result is freed here.
Answer Ask(JsonValue *params) {
  JsonValue *result = ChooseCpuService(params);
  Answer answer;
  EXPECT_EQ(result->kind, JSON_OBJECT);
  answer.members = result->count;
  // An empty object has no last member, and count - 1 would then index outside the array.
  answer.last_key = result->count ? result->payload.members[result->count - 1]->key : "";
  JsonValue *info = nullptr;
  if (JsonObjectGet(result, "cpuInfo", &info)) {
    answer.has_info = true;
    // Members are read by position here, so their order in the response is checked too, not just
    // their presence.
    EXPECT_EQ(info->count, 3u);
    EXPECT_STREQ(info->payload.members[0]->key, "cpuType");
    EXPECT_STREQ(info->payload.members[1]->key, "cpuServiceName");
    EXPECT_STREQ(info->payload.members[2]->key, "cpuAcronym");
    const char *text = nullptr;
    JsonObjectGetInt(info, "cpuType", &answer.type);
    // The text is tested for null before it becomes a std::string, which can't be built from a
    // null pointer. "<absent>" also keeps a missing name apart from the empty one that an unknown
    // family gets.
    answer.service = JsonObjectGetString(info, "cpuServiceName", &text) && text ? text : "<absent>";
    answer.acronym = JsonObjectGetString(info, "cpuAcronym", &text) && text ? text : "<absent>";
  }
  JsonValue *error = nullptr;
  if (JsonObjectGet(result, "error", &error)) {
    const char *text = nullptr;
    answer.msg = JsonObjectGetString(error, "msg", &text) && text ? text : "<absent>";
    JsonValue *fatal = nullptr;
    // A "fatal" of another kind, such as the number 0, is not accepted as false; the default of
    // true stays and the test fails.
    if (JsonObjectGet(error, "fatal", &fatal) && fatal->kind == JSON_BOOL)
      answer.fatal = fatal->payload.flag != 0;
  }
  // Freed only now, since the key and text pointers read above belong to the result; the Answer
  // holds its own copies.
  JsonFree(result);
  return answer;
}

// Wraps type as the "type" member of new params. Callers hand the value over and don't free it
// afterwards: the release of params is the only one.
Answer AskType(JsonValue *type) {
  JsonValue *params = JsonNewObject();
  JsonObjectAdd(params, "type", type);
  Answer answer = Ask(params);
  JsonFree(params);
  return answer;
}

TEST(FamilyTable, CodesAreUniqueAndNamesPresent) {
  std::set<int32_t> codes;
  for (size_t i = 0; i < CPU_SERVICE_TABLE_ROWS; i++) {
    const CpuServiceInfo &row = CpuServiceTable[i];
    SCOPED_TRACE(row.cpuType);
    // insert reports false in second when the code is already in the set, which is how a duplicate
    // row shows.
    EXPECT_TRUE(codes.insert(row.cpuType).second);
    // 0 is the code answered for an unknown family, so a row using it could not be told from a
    // failed lookup.
    EXPECT_NE(row.cpuType, 0);
    EXPECT_GT(strlen(row.cpuServiceName), 0u);
    EXPECT_GT(strlen(row.cpuAcronym), 0u);
    // Compares addresses: the lookup must return the table's own row, not an equal copy or another
    // row with the same code.
    EXPECT_EQ(CpuServiceFind(row.cpuType), &row);
  }
  EXPECT_EQ(CpuServiceFind(CPUDETECT_FAMILY_NONE), nullptr);
  EXPECT_EQ(CpuServiceFind(5), nullptr);
}

TEST(ChooseCpuService, AnswersTheFamilyOfTheCode) {
  // type is what the request carries and code what must come back; they differ only in the last
  // two rows. For PPC, 2^32 + 16 is 4294967312, whose low 32 bits are 16; for ARM, -2^32 + 24 also
  // keeps 24 in its low half.
  struct Case {
    int64_t type;
    int32_t code;
    const char *service;
    const char *acronym;
  } cases[] = {
      {CPUDETECT_FAMILY_MIPS, CPUDETECT_FAMILY_MIPS, "MIPSService", "mips"},
      {CPUDETECT_FAMILY_68K, CPUDETECT_FAMILY_68K, "68kService", "68k"},
      {CPUDETECT_FAMILY_FR, CPUDETECT_FAMILY_FR, "FRService", "fr"},
      {CPUDETECT_FAMILY_ARC, CPUDETECT_FAMILY_ARC, "ARCService", "arc"},
      {CPUDETECT_FAMILY_ARM, CPUDETECT_FAMILY_ARM, "ARMService", "arm"},
      {CPUDETECT_FAMILY_BLACKFIN, CPUDETECT_FAMILY_BLACKFIN, "BlackfinService", "bf"},
      {CPUDETECT_FAMILY_C6000, CPUDETECT_FAMILY_C6000, "C6000Service", "c6000"},
      {CPUDETECT_FAMILY_FIREFLY, CPUDETECT_FAMILY_FIREFLY, "FireFlyService", "fly"},
      {CPUDETECT_FAMILY_FIREPATH, CPUDETECT_FAMILY_FIREPATH, "FirePathService", "firepath"},
      {CPUDETECT_FAMILY_X86, CPUDETECT_FAMILY_X86, "x86Service", "x86"},
      {CPUDETECT_FAMILY_IA64, CPUDETECT_FAMILY_IA64, "IA64Service", "ia64"},
      {CPUDETECT_FAMILY_M32R, CPUDETECT_FAMILY_M32R, "M32RService", "m32r"},
      {CPUDETECT_FAMILY_MEP, CPUDETECT_FAMILY_MEP, "MePService", "mep"},
      {CPUDETECT_FAMILY_PIC30, CPUDETECT_FAMILY_PIC30, "PIC30Service", "pic30"},
      {CPUDETECT_FAMILY_PPC, CPUDETECT_FAMILY_PPC, "PPCService", "ppc"},
      {CPUDETECT_FAMILY_SH, CPUDETECT_FAMILY_SH, "SHService", "sh"},
      {CPUDETECT_FAMILY_SPARC, CPUDETECT_FAMILY_SPARC, "SparcService", "sparc"},
      {CPUDETECT_FAMILY_SPU, CPUDETECT_FAMILY_SPU, "SPUService", "spu"},
      {CPUDETECT_FAMILY_STARCORE, CPUDETECT_FAMILY_STARCORE, "StarCoreService", "sc"},
      {CPUDETECT_FAMILY_ETPU, CPUDETECT_FAMILY_ETPU, "ETPUService", "etpu"},
      {CPUDETECT_FAMILY_TRICORE, CPUDETECT_FAMILY_TRICORE, "TriCoreService", "tri"},
      {CPUDETECT_FAMILY_V850, CPUDETECT_FAMILY_V850, "V850Service", "v850"},
      {CPUDETECT_FAMILY_NANO, CPUDETECT_FAMILY_NANO, "NanoService", "nano"},
      {CPUDETECT_FAMILY_ARM64, CPUDETECT_FAMILY_ARM64, "ARM64Service", "arm64"},
      {CPUDETECT_FAMILY_RISCV, CPUDETECT_FAMILY_RISCV, "RiscvService", "riscv"},
      /* only the low 32 bits count */
      {(1LL << 32) + CPUDETECT_FAMILY_PPC, CPUDETECT_FAMILY_PPC, "PPCService", "ppc"},
      {-(1LL << 32) + CPUDETECT_FAMILY_ARM, CPUDETECT_FAMILY_ARM, "ARMService", "arm"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Answer answer = AskType(JsonNewInt(c.type));
    ASSERT_TRUE(answer.has_info);
    EXPECT_EQ(answer.type, c.code);
    EXPECT_EQ(answer.service, c.service);
    EXPECT_EQ(answer.acronym, c.acronym);
    EXPECT_EQ(answer.msg, "");
    EXPECT_FALSE(answer.fatal);
    // Success carries an error record as well, with an empty message, placed after "cpuInfo".
    EXPECT_EQ(answer.members, 2u);
    EXPECT_EQ(answer.last_key, "error");
  }
}

TEST(ChooseCpuService, UnknownCodesGiveTheEmptyRow) {
  // 53 is one past the highest code in the table, and 4294967296 is 2^32, whose low 32 bits are 0.
  // An unknown code still gets a "cpuInfo", with code 0 and empty names, unlike a missing
  // parameter, which gets none.
  for (int64_t type : {0LL, 1LL, -1LL, 2LL, 5LL, 7LL, 53LL, 4294967296LL, 2147483647LL}) {
    SCOPED_TRACE(type);
    Answer answer = AskType(JsonNewInt(type));
    ASSERT_TRUE(answer.has_info);
    EXPECT_EQ(answer.type, 0);
    EXPECT_EQ(answer.service, "");
    EXPECT_EQ(answer.acronym, "");
    EXPECT_EQ(answer.msg, "Unknown CPU type");
    EXPECT_FALSE(answer.fatal);
  }
}

TEST(ChooseCpuService, ATypeOfAnotherKindIsAMissingParameter) {
  JsonValue *nested = JsonNewObject();
  // The inner object has a valid "type" of its own, which must not be found: only the outer member
  // is looked at, and that is an object, not a number.
  JsonObjectAddInt(nested, "type", 24);
  JsonValue *types[] = {JsonNewString("24"), JsonNewBool(1), JsonNewNull(), nested, JsonNewArray()};
  for (JsonValue *type : types) {
    Answer answer = AskType(type);
    EXPECT_FALSE(answer.has_info);
    EXPECT_EQ(answer.msg, "Required parameter missing");
    EXPECT_FALSE(answer.fatal);
    EXPECT_EQ(answer.members, 1u);
  }
  /* Params that hold no "type" at all: empty, another key, or not an object. */
  JsonValue *other = JsonNewObject();
  // Keys are matched with regard to case, so "Type" doesn't stand in for "type".
  JsonObjectAddInt(other, "Type", 24);
  JsonValue *params[] = {JsonNewObject(), other, JsonNewNull(), JsonNewInt(3), nullptr};
  for (JsonValue *p : params) {
    Answer answer = Ask(p);
    EXPECT_FALSE(answer.has_info);
    EXPECT_EQ(answer.msg, "Required parameter missing");
    EXPECT_EQ(answer.members, 1u);
    // Ask leaves its params alone, unlike AskType, so each is freed here, the null one included.
    JsonFree(p);
  }
}

TEST(LookupCpuService, ClearsTheRecordOnSuccess) {
  CallError error;
  // Filled beforehand so that the checks below prove a successful lookup empties the record;
  // otherwise leftovers of an earlier failure could be taken for a new one.
  CallErrorSet(&error, 1, "stale");
  CpuServiceInfo row;
  LookupCpuService(CPUDETECT_FAMILY_ARC, &row, &error);
  EXPECT_STREQ(error.msg, "");
  EXPECT_EQ(error.fatal, 0);
  EXPECT_EQ(row.cpuType, CPUDETECT_FAMILY_ARC);
  EXPECT_STREQ(row.cpuServiceName, "ARCService");
  // row still holds the ARC entry at this point, so the empty names below show that a failed
  // lookup overwrites it.
  LookupCpuService(CPUDETECT_FAMILY_RHFPP, &row, &error); /* a family outside the table */
  EXPECT_STREQ(error.msg, "Unknown CPU type");
  EXPECT_EQ(row.cpuType, CPUDETECT_FAMILY_NONE);
  EXPECT_STREQ(row.cpuServiceName, "");
  EXPECT_STREQ(row.cpuAcronym, "");
}

} // namespace
