/*
** The family table and "ChooseCpuService": every row answered, unknown codes, only the low
** 32 bits of "type", and parameters of the wrong kind.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "cpu/family.h"
#include "json/json.h"

namespace {

/* The result's members as checked by the tests; absent strings read as "<absent>". */
struct Answer {
  bool has_info = false;
  int64_t type = -99;
  std::string service, acronym, msg;
  bool fatal = true;
  std::string last_key;
  uint32_t members = 0;
};

Answer Ask(JsonValue *params) {
  JsonValue *result = ChooseCpuService(params);
  Answer answer;
  EXPECT_EQ(result->kind, JSON_OBJECT);
  answer.members = result->count;
  answer.last_key = result->count ? result->payload.members[result->count - 1]->key : "";
  JsonValue *info = nullptr;
  if (JsonObjectGet(result, "cpuInfo", &info)) {
    answer.has_info = true;
    EXPECT_EQ(info->count, 3u);
    EXPECT_STREQ(info->payload.members[0]->key, "cpuType");
    EXPECT_STREQ(info->payload.members[1]->key, "cpuServiceName");
    EXPECT_STREQ(info->payload.members[2]->key, "cpuAcronym");
    const char *text = nullptr;
    JsonObjectGetInt(info, "cpuType", &answer.type);
    answer.service = JsonObjectGetString(info, "cpuServiceName", &text) && text ? text : "<absent>";
    answer.acronym = JsonObjectGetString(info, "cpuAcronym", &text) && text ? text : "<absent>";
  }
  JsonValue *error = nullptr;
  if (JsonObjectGet(result, "error", &error)) {
    const char *text = nullptr;
    answer.msg = JsonObjectGetString(error, "msg", &text) && text ? text : "<absent>";
    JsonValue *fatal = nullptr;
    if (JsonObjectGet(error, "fatal", &fatal) && fatal->kind == JSON_BOOL)
      answer.fatal = fatal->payload.flag != 0;
  }
  JsonFree(result);
  return answer;
}

Answer AskType(JsonValue *type) {
  JsonValue *params = JsonNewObject();
  JsonObjectAdd(params, "type", type);
  Answer answer = Ask(params);
  JsonFree(params);
  return answer;
}

TEST(FamilyTable, CodesAreUniqueAndNamesPresent) {
  std::set<int32_t> codes;
  for (const CpuServiceInfo &row : CpuServiceTable) {
    SCOPED_TRACE(row.cpuType);
    EXPECT_TRUE(codes.insert(row.cpuType).second);
    EXPECT_NE(row.cpuType, 0);
    EXPECT_GT(strlen(row.cpuServiceName), 0u);
    EXPECT_GT(strlen(row.cpuAcronym), 0u);
    EXPECT_EQ(CpuServiceFind(row.cpuType), &row);
  }
  EXPECT_EQ(CpuServiceFind(0), nullptr);
  EXPECT_EQ(CpuServiceFind(5), nullptr);
}

TEST(ChooseCpuService, AnswersTheFamilyOfTheCode) {
  struct Case {
    int64_t type;
    int32_t code;
    const char *service;
    const char *acronym;
  } cases[] = {
      {10, 10, "MIPSService", "mips"},
      {3, 3, "68kService", "68k"},
      {21, 21, "FRService", "fr"},
      {39, 39, "ARCService", "arc"},
      {24, 24, "ARMService", "arm"},
      {36, 36, "BlackfinService", "bf"},
      {41, 41, "C6000Service", "c6000"},
      {46, 46, "FireFlyService", "fly"},
      {33, 33, "FirePathService", "firepath"},
      {4, 4, "x86Service", "x86"},
      {43, 43, "IA64Service", "ia64"},
      {38, 38, "M32RService", "m32r"},
      {37, 37, "MePService", "mep"},
      {48, 48, "PIC30Service", "pic30"},
      {16, 16, "PPCService", "ppc"},
      {17, 17, "SHService", "sh"},
      {6, 6, "SparcService", "sparc"},
      {44, 44, "SPUService", "spu"},
      {30, 30, "StarCoreService", "sc"},
      {47, 47, "ETPUService", "etpu"},
      {25, 25, "TriCoreService", "tri"},
      {14, 14, "V850Service", "v850"},
      {49, 49, "NanoService", "nano"},
      {50, 50, "ARM64Service", "arm64"},
      {52, 52, "RiscvService", "riscv"},
      {4294967312LL, 16, "PPCService", "ppc"}, /* only the low 32 bits count */
      {-4294967272LL, 24, "ARMService", "arm"},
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
    EXPECT_EQ(answer.members, 2u);
    EXPECT_EQ(answer.last_key, "error");
  }
}

TEST(ChooseCpuService, UnknownCodesGiveTheEmptyRow) {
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
  JsonObjectAddInt(other, "Type", 24);
  JsonValue *params[] = {JsonNewObject(), other, JsonNewNull(), JsonNewInt(3), nullptr};
  for (JsonValue *p : params) {
    Answer answer = Ask(p);
    EXPECT_FALSE(answer.has_info);
    EXPECT_EQ(answer.msg, "Required parameter missing");
    EXPECT_EQ(answer.members, 1u);
    JsonFree(p);
  }
}

TEST(LookupCpuService, ClearsTheRecordOnSuccess) {
  CallError error;
  CallErrorSet(&error, 1, "stale");
  CpuServiceInfo row;
  LookupCpuService(39, &row, &error);
  EXPECT_STREQ(error.msg, "");
  EXPECT_EQ(error.fatal, 0);
  EXPECT_EQ(row.cpuType, 39);
  EXPECT_STREQ(row.cpuServiceName, "ARCService");
  LookupCpuService(40, &row, &error);
  EXPECT_STREQ(error.msg, "Unknown CPU type");
  EXPECT_EQ(row.cpuType, 0);
  EXPECT_STREQ(row.cpuServiceName, "");
  EXPECT_STREQ(row.cpuAcronym, "");
}

} // namespace
