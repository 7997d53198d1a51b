/*
** Tests of "CpuMinorFromCpuList" and "NextCompatibleCore" through the dispatcher, in a
** fresh process whose processor tables start empty.
*/
#include <gtest/gtest.h>

#include <string>

#include "cpumap/cpumap.h"
#include "method_calls.h"
#include "testlib/cpumap_tree.h"

namespace {

using cputest::call;
using cputest::kMissing;

/* The response text of a call whose result holds members, then an empty error record. */
std::string answer(const std::string &members) {
  // The text is compared byte for byte, so the spaces around colons and braces count, as does the
  // id of 1. members must not be empty, because a comma follows it directly: "\"cpuMinorType\" :
  // 48" becomes a result holding that pair and then the error record.
  return "{ \"jsonrpc\" : \"2.0\", \"result\" : { " + members +
         ", \"error\" : { \"msg\" : \"\", \"fatal\" : false } }, \"id\" : 1 }";
}

// One request and the whole response text it must give.
struct Case {
  const char *method;
  // The JSON value of the request's params, normally an object; the text null is used too, to show
  // that it is answered like missing parameters.
  const char *params;
  std::string response;
};

// The cases run in order within one process, so a processor table that an earlier case filled is
// still filled for the later ones.
void run_cases(testlib::ChildChecks &checks, const Case *cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    std::string got = call(cases[i].method, cases[i].params);
    // A mismatch is reported with the method, its params and both texts, since the row number
    // alone would not tell which request failed.
    checks.expect(got == cases[i].response, std::string(cases[i].method) + " " + cases[i].params +
                                                "\n  got  " + got + "\n  want " + cases[i].response);
  }
}

TEST(CpuMinorFromCpuList, KnownProcessorOrFirstCoreOfTheList) {
  testlib::CpumapTree tree;
  auto body = [&](testlib::ChildChecks &checks) {
    // A known ID is returned and the list is not consulted: 100 stays 100 with the list
    // "anything". Otherwise the list is searched from the left, ignoring case: 9999 with
    // "foo,CortexA9" passes over foo and gives 48. Spaces are not trimmed, so "foo, cortexa9"
    // gives -1, as does a list without a matching core. A parameter that is absent or of the wrong
    // JSON type, such as "24" in quotes, gives the missing-parameter response.
    const Case cases[] = {
        {"CpuMinorFromCpuList", R"({"cpuMajorType":16,"cpuMinorType":100,"coreList":"anything"})",
         answer("\"cpuMinorType\" : 100")},
        {"CpuMinorFromCpuList", R"({"cpuMajorType":24,"cpuMinorType":9999,"coreList":"foo,CortexA9"})",
         answer("\"cpuMinorType\" : 48")},
        {"CpuMinorFromCpuList", R"({"cpuMajorType":24,"cpuMinorType":9999,"coreList":"foo, cortexa9"})",
         answer("\"cpuMinorType\" : -1")},
        {"CpuMinorFromCpuList", R"({"cpuMajorType":24,"cpuMinorType":9999,"coreList":"arm926"})",
         answer("\"cpuMinorType\" : -1")},
        {"CpuMinorFromCpuList", R"({"cpuMajorType":24,"cpuMinorType":15,"coreList":""})",
         answer("\"cpuMinorType\" : 15")},
        {"CpuMinorFromCpuList", R"({"cpuMajorType":24,"cpuMinorType":-1,"coreList":"cortexm3"})",
         answer("\"cpuMinorType\" : 37")},
        {"CpuMinorFromCpuList", R"({"cpuMajorType":6,"cpuMinorType":0,"coreList":"cortexm3,core_ppce600"})",
         answer("\"cpuMinorType\" : -1")},
        {"CpuMinorFromCpuList", R"({"cpuMajorType":24,"cpuMinorType":9999})", kMissing},
        {"CpuMinorFromCpuList", R"({"cpuMajorType":24,"cpuMinorType":9999,"coreList":5})", kMissing},
        {"CpuMinorFromCpuList", R"({"cpuMajorType":"24","cpuMinorType":9999,"coreList":"cortexm3"})",
         kMissing},
        {"CpuMinorFromCpuList", "null", kMissing},
    };
    run_cases(checks, cases, sizeof(cases) / sizeof(cases[0]));
  };
  CPUMAP_IN_FRESH_PROCESS(tree, body);
}

TEST(NextCompatibleCore, FollowsOneLinkOfTheChain) {
  testlib::CpumapTree tree;
  auto body = [&](testlib::ChildChecks &checks) {
    // Only the next link is answered, not the end of the chain: 100 gives 179, and asking again
    // with 179 gives -1, which marks the end.
    const Case cases[] = {
        {"NextCompatibleCore", R"({"cpuMajorType":16,"cpuMinorType":100})",
         answer("\"cpuMinorResponse\" : 179")},
        {"NextCompatibleCore", R"({"cpuMajorType":16,"cpuMinorType":179})",
         answer("\"cpuMinorResponse\" : -1")},
        {"NextCompatibleCore", R"({"cpuMajorType":16,"cpuMinorType":257})",
         answer("\"cpuMinorResponse\" : 239")},
        {"NextCompatibleCore", R"({"cpuMajorType":4,"cpuMinorType":8})", answer("\"cpuMinorResponse\" : 12")},
        {"NextCompatibleCore", R"({"cpuMajorType":4,"cpuMinorType":5})", answer("\"cpuMinorResponse\" : -1")},
        {"NextCompatibleCore", R"({"cpuMajorType":52,"cpuMinorType":0})",
         answer("\"cpuMinorResponse\" : -1")},
        {"NextCompatibleCore", R"({"cpuMajorType":50,"cpuMinorType":64})",
         answer("\"cpuMinorResponse\" : 1")},
        {"NextCompatibleCore", R"({"cpuMajorType":6,"cpuMinorType":0})", answer("\"cpuMinorResponse\" : -1")},
        {"NextCompatibleCore", R"({"cpuMajorType":16})", kMissing},
        {"NextCompatibleCore", R"({"cpuMinorType":100})", kMissing},
    };
    // None of these rows uses major type 24. The check of the ARM table below depends on that, as
    // a row that looked up an ARM processor could fill the table first.
    run_cases(checks, cases, sizeof(cases) / sizeof(cases[0]));
    /* -1 answers at once, without entering any table. */
    std::string got = call("NextCompatibleCore", R"({"cpuMajorType":24,"cpuMinorType":-1})");
    checks.expect(got == answer("\"cpuMinorResponse\" : -1"), "ARM -1: " + got);
    // The -1 response alone proves little, since a lookup that finds no successor gives -1 as
    // well; the untouched table shows that no lookup took place.
    checks.expect(!cpumap_current(CPU_ARCH_ARM)->did_init_from_precompiled, "ARM table stayed empty");
  };
  CPUMAP_IN_FRESH_PROCESS(tree, body);
}

/* A definition line with an ID near 2^30 answers through every method that takes an ID, as
** a low one does, without a table the size of its ID. */
TEST(ProcessorIds, NearTheLimitAnswerThroughEveryMethod) {
  testlib::CpumapTree tree;
  // The last field of a line is its link, and it matches the fourth field of a CPUCORE line rather
  // than a processor ID. The link 1073741823 of top therefore leads to core_top, whose ID is
  // 1073741822. The file has to be written before the fresh process reads the definitions.
  tree.write("target/ppc/cpumapping/cpus_high.txt",
             "CPUENUM(268435455, big, \"Big\", 4)\n"
             "CPUCORE(1073741822, core_top, \"Top Core\", 1073741823, 4)\n"
             "CPUENUM(1073741823, top, \"Top\", 1073741823)\n");
  auto body = [&](testlib::ChildChecks &checks) {
    // 268435454 lies one below a defined ID and must count as unknown, so its list is searched.
    // There big is passed over, being a CPUENUM and not a core, and Core_Top gives 1073741822.
    const Case cases[] = {
        {"CpuShortNameLookup", R"({"cpuMajorType":16,"cpuMinorType":268435455})",
         answer("\"cpuShortName\" : \"big\"")},
        {"CpuNameLookup", R"({"cpuMajorType":16,"cpuMinorType":1073741823,"cpuCoprocType":0})",
         answer("\"cpuName\" : \"Top\", \"coprocName\" : null, \"cpuNameIsFamilyName\" : false")},
        {"CpuMinorFromCpuList", R"({"cpuMajorType":16,"cpuMinorType":268435455,"coreList":""})",
         answer("\"cpuMinorType\" : 268435455")},
        {"CpuMinorFromCpuList", R"({"cpuMajorType":16,"cpuMinorType":268435454,"coreList":"big,Core_Top"})",
         answer("\"cpuMinorType\" : 1073741822")},
        {"NextCompatibleCore", R"({"cpuMajorType":16,"cpuMinorType":1073741823})",
         answer("\"cpuMinorResponse\" : 1073741822")},
        {"NextCompatibleCore", R"({"cpuMajorType":16,"cpuMinorType":1073741822})",
         answer("\"cpuMinorResponse\" : 180")},
        {"NextCompatibleCore", R"({"cpuMajorType":16,"cpuMinorType":268435455})",
         answer("\"cpuMinorResponse\" : 180")},
    };
    run_cases(checks, cases, sizeof(cases) / sizeof(cases[0]));
    // Read after the cases, because it is their lookups that fill the table; fetching it does not.
    const CpuArchData *ppc = cpumap_current(CPU_ARCH_PPC);
    checks.expect_eq(ppc->num_procs, 512, "dense slots of the PowerPC table");
    // The three lines written above all have IDs past the 512 dense slots, so each takes one
    // separate record.
    checks.expect_eq(ppc->num_far_procs, 3, "records beyond them");
  };
  CPUMAP_IN_FRESH_PROCESS(tree, body);
}

} // namespace
