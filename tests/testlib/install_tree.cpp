/*
** The test installation builder: lays out the installed, source-tree and redirected forms
** of an installation below a temporary directory.
*/
#include "testlib/install_tree.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace testlib {

std::string native_path(const std::string &path) {
  std::string out = path;
#if defined(_WIN32)
  for (char &c : out)
    if (c == '/') c = '\\';
#endif
  return out;
}

static std::string joined(const std::string &dir, const std::string &name) {
  return native_path((fs::path(dir) / name).lexically_normal().string());
}

static void write_bytes(const std::string &path, const std::string &bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), (std::streamsize)bytes.size());
}

InstallTree::InstallTree(InstallLayout layout) {
  /* The system's temporary directory may be reached through a link (macOS, some CI); the
     library resolves nothing, so the tree is named by the path as given. */
  std::string base = native_path(root.path.lexically_normal().string());
  if (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
#if defined(_WIN32)
  const std::string program_name = "host.exe";
#else
  const std::string program_name = "host";
#endif
  if (layout == InstallLayout::SourceTree) {
    program_dir = joined(base, "work/build/bin");
    install_dir = program_dir;
    target_dir = joined(base, "work/build/src/target");
    defaults_dir = joined(base, "work/build/src/configuration/defaults");
    fs::create_directories(target_dir);
    fs::create_directories(defaults_dir);
  } else {
    program_dir = joined(base, "tools/bin");
    install_dir = layout == InstallLayout::Installed ? program_dir : joined(base, "tools/common");
    if (layout == InstallLayout::RedirectEmpty) install_dir = "";
    target_dir = install_dir.empty() ? "target" : joined(install_dir, "target");
    defaults_dir = install_dir.empty() ? "defaults" : joined(install_dir, "defaults");
    if (!install_dir.empty()) {
      fs::create_directories(target_dir);
      fs::create_directories(defaults_dir);
    }
  }
  fs::create_directories(program_dir);
  program = joined(program_dir, program_name);
  write_bytes(program, "not a real program\n");
  const std::string redirect = joined(program_dir, ".redirect_host32");
  if (layout == InstallLayout::RedirectRelative) write_bytes(redirect, "../common\nignored second line\n");
  /* Written uncleaned: an absolute line is used as it stands apart from cleaning. */
  if (layout == InstallLayout::RedirectAbsolute)
    write_bytes(redirect, joined(base, "tools") + "/x/../common\n");
  if (layout == InstallLayout::RedirectEmpty) write_bytes(redirect, "\nignored second line\n");
}

std::string InstallTree::write_target(const std::string &name, const std::string &bytes) const {
  std::string path = joined(target_dir, name);
  write_bytes(path, bytes);
  return path;
}

std::string InstallTree::write_defaults(const std::string &name, const std::string &bytes) const {
  std::string path = joined(defaults_dir, name);
  write_bytes(path, bytes);
  return path;
}

} // namespace testlib
