/*
** Installation and configuration directories over test installation trees: installed,
** source-tree and redirected layouts, the warned-once warnings, the working directory read
** once, absolute paths, redirect files and the user data directory chain.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "startup/dirs.h"
#include "startup/startup.h"
#include "support/env.h"
#include "support/memory.h"
#include "testlib/descriptor_limit.h"
#include "testlib/fresh_process.h"
#include "testlib/install_tree.h"
#include "testlib/testlib.h"

namespace fs = std::filesystem;
using testlib::InstallLayout;
using testlib::InstallTree;
using testlib::native_path;

namespace {

/* Gives a library text as a string and releases it; "(null)" for none. */
std::string take(char *text) {
  // The text is copied before it is released, so the returned string never points into freed
  // memory. A null still goes on to gen_free, as happens when a redirect file gives no directory.
  std::string s = text ? text : "(null)";
  gen_free(text);
  return s;
}

// For texts the library keeps: nothing is released here, unlike take(). Turning null into "(null)"
// lets a missing directory fail a comparison readably, where building a std::string from null
// would be undefined.
std::string str(const char *text) {
  return text ? text : "(null)";
}

size_t count_of(const std::string &text, const std::string &part) {
  size_t n = 0;
  // The search resumes one character after the last hit, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    n++;
  return n;
}

} // namespace

// The directories are worked out once per process and then kept, so each layout runs in a process
// of its own; otherwise the first case's answers would serve for all of them.
TEST(InstallDirs, LayoutsGiveTheirDirectories) {
  struct Case {
    const char *label;
    InstallLayout layout;
    bool defaults_beside_program; /* a defaults directory in the program directory as well */
    int source_tree;              /* expected gen_is_source_tree of the installation directory */
  } cases[] = {
      {"installed", InstallLayout::Installed, false, 0},
      {"source tree", InstallLayout::SourceTree, false, 1},
      {"source tree with defaults beside the program", InstallLayout::SourceTree, true, 0},
      {"redirect relative", InstallLayout::RedirectRelative, false, 0},
      {"redirect absolute", InstallLayout::RedirectAbsolute, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    InstallTree tree(c.layout);
    std::string target = tree.target_dir, defaults = tree.defaults_dir;
    if (c.defaults_beside_program) {
      // Made before the process starts, so that its first lookup sees it. A defaults directory
      // alone moves both data directories beside the program: no target directory is created
      // there, yet the expected target changes as well, and the tree no longer counts as a source
      // tree.
      fs::create_directories(fs::path(tree.program_dir) / "defaults");
      target = native_path(tree.program_dir + "/target");
      defaults = native_path(tree.program_dir + "/defaults");
    }
    testlib::expect_in_fresh_process([&] {
      gen_init_from_program_path(tree.program.c_str(), 0);
      EXPECT_EQ(str(gen_getprogdir()), tree.program_dir);
      // Types 2, 3 and 4 are the supported ones and share one directory here; other numbers are
      // refused, as UnsupportedInstallTypesWarnOnceAndGiveNone checks.
      EXPECT_EQ(str(gen_getinstalldir(2)), tree.install_dir);
      EXPECT_EQ(str(gen_getinstalldir(3)), tree.install_dir);
      EXPECT_EQ(str(gen_getinstalldir(4)), tree.install_dir);
      EXPECT_EQ(str(gen_gettargetdir()), target);
      EXPECT_EQ(str(gen_getsitedefaultconfigdir(2)), defaults);
      EXPECT_EQ(str(gen_getsitedefaultconfigdir(4)), defaults);
      EXPECT_EQ(gen_is_source_tree(gen_getinstalldir(2)), c.source_tree);
      /* Stored once: the same text every time. */
      EXPECT_EQ(gen_gettargetdir(), gen_gettargetdir());
    });
  }
}

#if defined(__linux__)
/* A redirect file the process had no descriptor to open is not taken for a missing one: the
** directories are those of an installation without it, marked provisional and not kept,
** until a call can read it. */
TEST(InstallDirs, ARedirectFileUnreadForWantOfDescriptorsIsReadAtALaterCall) {
  InstallTree tree(InstallLayout::RedirectRelative);
  testlib::expect_in_fresh_process([&] {
    gen_init_from_program_path(tree.program.c_str(), 0);
    // Started before the shortage and read after the last lookup, so the captured text covers both
    // the failed reads and the successful ones.
    testlib::StderrCapture capture;
    bool provisional = false;
    {
      // The inner block bounds the shortage: lookups inside it cannot open the redirect file, and
      // those after it are expected to.
      testlib::DescriptorShortage shortage;
      // Without a lowered limit the redirect file would open normally and the expectations below
      // would test nothing, so the run stops here.
      ASSERT_TRUE(shortage.lowered);
      // With the redirect unread, the program's own directory stands in as the installation
      // directory, and target and defaults are looked for below it.
      EXPECT_EQ(str(gen_getinstalldir(2)), tree.program_dir);
      EXPECT_EQ(str(gen_gettargetdir_checked(&provisional)), native_path(tree.program_dir + "/target"));
      EXPECT_TRUE(provisional);
      EXPECT_EQ(str(gen_getsitedefaultconfigdir_checked(2, &provisional)),
                native_path(tree.program_dir + "/defaults"));
      EXPECT_TRUE(provisional);
    }
    // The flag is still true from the block above, so finding it false afterwards shows that this
    // call wrote it rather than left it alone.
    EXPECT_EQ(str(gen_gettargetdir_checked(&provisional)), tree.target_dir);
    EXPECT_FALSE(provisional);
    EXPECT_EQ(str(gen_getsitedefaultconfigdir_checked(2, &provisional)), tree.defaults_dir);
    EXPECT_FALSE(provisional);
    EXPECT_EQ(str(gen_getinstalldir(2)), tree.install_dir);
    std::string err = capture.text();
    // Comparing the whole text, not counting a phrase, proves that the repeated failures gave one
    // warning between them and that the later reads added nothing.
    EXPECT_EQ(err, testlib::descriptor_shortage_warning("host",
                                                        native_path(tree.program_dir + "/.redirect_host32")));
  });
}
#endif

// An empty first line gives an empty installation directory, which is different from none. The
// data directories then carry no leading separator: "target", not "/target", which would point at
// the root.
TEST(InstallDirs, EmptyRedirectLineLeavesTheDataRelativeToTheWorkingDirectory) {
  InstallTree tree(InstallLayout::RedirectEmpty);
  testlib::expect_in_fresh_process([&] {
    gen_init_from_program_path(tree.program.c_str(), 0);
    EXPECT_EQ(str(gen_getinstalldir(2)), "");
    EXPECT_EQ(str(gen_gettargetdir()), "target");
    EXPECT_EQ(str(gen_getsitedefaultconfigdir(2)), "defaults");
  });
}

TEST(InstallDirs, UnsupportedInstallTypesWarnOnceAndGiveNone) {
  InstallTree tree(InstallLayout::Installed);
  testlib::expect_in_fresh_process([&] {
    gen_init_from_program_path(tree.program.c_str(), 0);
    testlib::StderrCapture capture;
    // Type 1 comes twice and four other types follow or precede the repeat, so a single warning
    // per function means the once-only rule holds per function, not per type.
    for (int type : {1, 5, 1, 0, -2}) {
      EXPECT_EQ(gen_getinstalldir(type), nullptr) << type;
      EXPECT_EQ(gen_getsitedefaultconfigdir(type), nullptr) << type;
    }
    std::string err = capture.text();
    EXPECT_EQ(count_of(err, "warning: gen_getinstalldir(): Unsupported install type"), 1u) << err;
    EXPECT_EQ(count_of(err, "warning: gen_getsitedefaultconfigdir(): Unsupported install type"), 1u) << err;
    // A refused type leaves nothing behind that spoils a supported one asked for later in the same
    // process.
    EXPECT_EQ(str(gen_getinstalldir(2)), tree.program_dir);
  });
}

TEST(InstallDirs, WithoutAProgramFileTheDirectoriesAreNoneAndWarnedOnce) {
  testlib::TempDir cwd; /* no redirect file in the working directory */
  struct Case {
    const char *program; /* null: start-up never ran */
    std::string shown;   /* how the warnings name it */
  } cases[] = {
      {nullptr, "(null)"},
      {"/no/such/dir/host", "/no/such/dir/host"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shown);
    testlib::expect_in_fresh_process([&] {
      fs::current_path(cwd.path);
      // The null case skips start-up altogether; the other runs it with a path that does not
      // exist. Both must end in the same warnings, differing just in the name shown.
      if (c.program) gen_init_from_program_path(c.program, 0);
      testlib::StderrCapture capture;
      EXPECT_EQ(gen_getprogdir(), nullptr);
      EXPECT_EQ(gen_getprogdir(), nullptr);
      EXPECT_EQ(gen_getinstalldir(2), nullptr);
      EXPECT_EQ(gen_getinstalldir(3), nullptr);
      // Read before gen_gettargetdir() is called below, so the counts cover the four calls above
      // and nothing that the later lookup may print.
      std::string err = capture.text();
      const std::string tail =
          " returns NULL\n\tmost likely gen_init() was not called with the correct argv[0] value";
      // Two calls were made to each function, those to gen_getinstalldir() with different types,
      // and one warning is expected from each.
      EXPECT_EQ(count_of(err, "warning: gen_getprogdir(): for " + c.shown + tail), 1u) << err;
      EXPECT_EQ(count_of(err, "warning: gen_getinstalldir(): for " + c.shown + tail), 1u) << err;
      /* With no installation the data directories are bare names. */
      EXPECT_EQ(str(gen_gettargetdir()), "target");
    });
  }
}

TEST(InstallDirs, WorkingDirectoryIsReadOnceAndAnchorsRelativePaths) {
  testlib::TempDir first, second, home;
  std::string a = native_path(first.path.lexically_normal().string());
  std::string h = native_path(home.path.lexically_normal().string());
  auto in = [](const std::string &dir, const std::string &rest) { return native_path(dir + "/" + rest); };
  testlib::expect_in_fresh_process([&] {
    // HOME has to be set before the first path with "~" is resolved, because the value found then
    // is kept for the rest of the process.
    gen_setenv("HOME", h.c_str());
    fs::current_path(first.path);
    EXPECT_EQ(str(gen_getcwd()), a);
    fs::current_path(second.path);
    EXPECT_EQ(str(gen_getcwd()), a) << "read once";

    // The process now stands in the second directory, yet relative paths must land in the first,
    // the one stored. "~" means home just when alone or before a slash, so "~x" is an ordinary
    // relative name. A URL keeps its "..", and an empty path stays empty.
    struct Case {
      const char *path;
      std::string expected;
    } cases[] = {
        {"rel/./p", in(a, "rel/p")},
        {"~", h},
        {"~/", h},
        {"~/a/../b", in(h, "b")},
        {"~//x", in(h, "x")},
        {"~x", in(a, "~x")},
        {"http://host/x/../y", "http://host/x/../y"},
        {"", ""},
        {"/a/./b//c", native_path("/a/b/c")},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.path);
      // The result belongs to the caller, so take() releases it.
      EXPECT_EQ(take(gen_make_absolute(c.path)), c.expected);
    }
    EXPECT_EQ(gen_make_absolute(nullptr), nullptr);
    /* HOME too is read once. */
    gen_setenv("HOME", a.c_str());
    EXPECT_EQ(take(gen_make_absolute("~")), h);
  });
}

TEST(InstallDirs, RedirectFilesResolveAgainstTheirDirectory) {
  testlib::TempDir root, home;
  std::string d = native_path((root.path / "tools" / "bin").lexically_normal().string());
  std::string h = native_path(home.path.lexically_normal().string());
  std::string r = native_path(root.path.lexically_normal().string());
  // A trailing separator is dropped because the expected values append "/tools/common" and the
  // like, which would otherwise hold a double separator.
  if (!r.empty() && (r.back() == '/' || r.back() == '\\')) r.pop_back();
  struct Case {
    const char *label;
    const char *bytes; /* the redirect file, or null for none */
    std::string expected;
  } cases[] = {
      {"relative", "../common\nsecond\n", native_path(r + "/tools/common")},
      {"relative, CR LF", "..\\common\r\n", native_path(r + "/tools/common")},
      {"absolute, cleaned", nullptr, native_path(r + "/x")}, /* written below: needs the root */
      {"empty first line", "\nsecond\n", ""},
      {"empty file", "", "(null)"},
      {"no file", nullptr, "(null)"},
      {"home", "~/cfg\n", native_path(h + "/cfg")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Clearing the tree removes the redirect file of the case before; without this "no file" would
    // read a leftover one.
    fs::remove_all(root.path / "tools");
    fs::create_directories(d);
    std::string label = c.label;
    if (c.bytes) root.write("tools/bin/.redirect_host32", c.bytes);
    // In r + "/y/.././x" the ".." cancels "y" and the "." drops out, leaving r + "/x", although no
    // directory y exists.
    if (label == "absolute, cleaned") root.write("tools/bin/.redirect_host32", r + "/y/.././x\n");
    testlib::expect_in_fresh_process([&] {
      gen_setenv("HOME", h.c_str());
      EXPECT_EQ(take(gen_redirect_dir(d.c_str(), ".redirect_host32")), c.expected);
    });
  }
  /* Without a directory the name is read in the working directory and made absolute. */
  testlib::expect_in_fresh_process([&] {
    // The working directory must be set before the call, since the first reading of it is the one
    // kept and "there" is resolved against it.
    fs::current_path(root.path);
    root.write(".redirect_cwd", "there\n");
    EXPECT_EQ(take(gen_redirect_dir(nullptr, ".redirect_cwd")), native_path(r + "/there"));
  });
}

TEST(UserDataDir, EnvironmentFirstThenTheUsersDirectoryBesideTheProgram) {
  InstallTree tree(InstallLayout::Installed);
  testlib::TempDir data, home;
  std::string d = native_path(data.path.lexically_normal().string());
  std::string h = native_path(home.path.lexically_normal().string());
  fs::create_directories(home.path / ".local" / "share");
  std::string users = native_path(fs::path(tree.program_dir).parent_path().string() + "/Users");
  const char *first_variable = PLAT_WINDOWS ? "APPDATA" : "XDG_DATA_HOME";
  /* The variable first, when it names a directory. */
  testlib::expect_in_fresh_process([&] {
    // No start-up call comes first: the variable alone is enough to answer, without a program
    // directory.
    gen_setenv(first_variable, d.c_str());
    EXPECT_EQ(str(gen_getuserdatadir()), d);
  });
  if (PLAT_WINDOWS) {
    /* Then the shell's application-data folder, which every Windows has. */
    for (const char *value : {"", "C:\\no\\such\\directory"}) {
      SCOPED_TRACE(value);
      testlib::expect_in_fresh_process([&] {
        gen_setenv("APPDATA", value);
        gen_init_from_program_path(tree.program.c_str(), 0);
        std::string got = str(gen_getuserdatadir());
        EXPECT_TRUE(fs::is_directory(got)) << got;
        // The folder must come from the system, not from the Users fallback, which start-up has
        // made available here.
        EXPECT_EQ(got.find(users), std::string::npos) << got;
      });
    }
  } else {
    testlib::expect_in_fresh_process([&] {
      gen_setenv("XDG_DATA_HOME", "");
      gen_setenv("HOME", h.c_str());
      EXPECT_EQ(str(gen_getuserdatadir()), native_path(h + "/.local/share"));
    });
    /* Neither: a directory per user below Users beside the program's directory, made here. */
    testlib::expect_in_fresh_process([&] {
      // A variable naming a missing directory is passed over just as an empty one is. HOME then
      // points at a directory without .local/share, so that step fails too and the Users fallback
      // is reached.
      gen_setenv("XDG_DATA_HOME", "/no/such/directory");
      gen_setenv("HOME", d.c_str());
      gen_init_from_program_path(tree.program.c_str(), 0);
      std::string got = str(gen_getuserdatadir());
      // The last component differs from user to user, so the test fixes its parent and asks merely
      // that the name is not empty.
      EXPECT_EQ(fs::path(got).parent_path().string(), users);
      EXPECT_FALSE(fs::path(got).filename().string().empty());
      EXPECT_TRUE(fs::is_directory(got)) << got;
    });
  }
}

#if !defined(_WIN32)
/* A working directory removed under the process cannot be read; the user data directory
** stands in, and without one the process ends. */
TEST(InstallDirs, LostWorkingDirectoryFallsBackToUserDataOrEnds) {
  testlib::TempDir root, data;
  std::string d = native_path(data.path.lexically_normal().string());
  // POSIX systems let an empty directory be removed while a process stands in it, after which
  // asking for the working directory fails. It is called inside the fresh processes, so the test
  // program keeps its own working directory, and it creates the directory anew each time.
  auto lose_working_directory = [&] {
    fs::create_directories(root.path / "gone");
    fs::current_path(root.path / "gone");
    fs::remove(root.path / "gone");
  };
  testlib::expect_in_fresh_process([&] {
    lose_working_directory();
    gen_setenv("XDG_DATA_HOME", d.c_str());
    EXPECT_EQ(str(gen_getcwd()), d);
  });
  /* Without a program directory the Users fallback is "../Users", which a file blocks here. */
  root.write("Users", "a file, not a directory");
  // Every step of the user data chain is closed here: an empty variable, a home that does not
  // exist, and a plain file where the Users directory would go. What remains is to end with status
  // 1 and the message.
  testlib::expect_fresh_process_exit(1, "Could not get current working directory.", [&] {
    lose_working_directory();
    gen_setenv("XDG_DATA_HOME", "");
    gen_setenv("HOME", "/no/such/home");
    // The result is ignored because the call is expected to end the process rather than return.
    gen_getcwd();
  });
}
#endif
