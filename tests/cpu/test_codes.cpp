/*
** The public codes header: a C compiler sees the numbers that the answers carry, and the
** family codes are the family table's, in its order, with the acronyms it answers.
*/
#include <gtest/gtest.h>

#include <iterator>

#include "cpu/family.h"

extern "C" {
extern const int codes_c_families[];
extern const int codes_c_family_count;
extern const int codes_c_formats[];
extern const int codes_c_format_count;
extern const int codes_c_classes[];
extern const int codes_c_class_count;
}

namespace {

TEST(PublicCodes, FamilyCodesAreTheTablesWithTheirAcronyms) {
  struct Case {
    int number;          /* as "cpuType" and "cpuFamilyType" carry it */
    const char *acronym; /* null: outside the family table */
  } expected[] = {
      {10, "mips"},  {3, "68k"},    {21, "fr"},       {39, "arc"},   {24, "arm"},  {36, "bf"},
      {41, "c6000"}, {46, "fly"},   {33, "firepath"}, {4, "x86"},    {43, "ia64"}, {38, "m32r"},
      {37, "mep"},   {48, "pic30"}, {16, "ppc"},      {17, "sh"},    {6, "sparc"}, {44, "spu"},
      {30, "sc"},    {47, "etpu"},  {25, "tri"},      {14, "v850"},  {49, "nano"}, {50, "arm64"},
      {52, "riscv"}, {35, nullptr}, {40, nullptr},    {51, nullptr}, {8, nullptr}, {15, nullptr},
      {0, nullptr},
  };
  ASSERT_EQ((size_t)codes_c_family_count, std::size(expected));
  for (size_t i = 0; i < std::size(expected); i++) {
    SCOPED_TRACE(testing::Message() << "family " << expected[i].number);
    EXPECT_EQ(codes_c_families[i], expected[i].number);
    const CpuServiceInfo *row = CpuServiceFind(codes_c_families[i]);
    if (expected[i].acronym) {
      ASSERT_NE(row, nullptr);
      EXPECT_STREQ(row->cpuAcronym, expected[i].acronym);
      ASSERT_LT(i, CPU_SERVICE_TABLE_ROWS);
      EXPECT_EQ(CpuServiceTable[i].cpuType, codes_c_families[i]); /* the header follows the table's order */
    } else {
      EXPECT_EQ(row, nullptr);
    }
  }
}

TEST(PublicCodes, FormatAndClassCodes) {
  const int formats[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  ASSERT_EQ((size_t)codes_c_format_count, std::size(formats));
  for (size_t i = 0; i < std::size(formats); i++)
    EXPECT_EQ(codes_c_formats[i], formats[i]) << "format row " << i;
  const int classes[] = {0, 32, 64};
  ASSERT_EQ((size_t)codes_c_class_count, std::size(classes));
  for (size_t i = 0; i < std::size(classes); i++)
    EXPECT_EQ(codes_c_classes[i], classes[i]);
}

} // namespace
