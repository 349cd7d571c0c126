// A temporary application folder for tests, removed with the object.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/app_folder.h"

namespace tolvik::testing {

// Each object creates a new directory under the system temp folder and makes it the application
// folder, then deletes the directory and its contents when destroyed.
class TempAppFolder {
 public:
  TempAppFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvik-test-XXXXXX").string();
    // mkdtemp fills in the X's in place; if it fails, the path is empty.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    SetAppFolder(path_);
  }
  ~TempAppFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, std::string_view bytes) const {
    // Binary mode writes the bytes exactly as given, with no newline translation.
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

}  // namespace tolvik::testing
