// A file name of its own in the temporary folder: unique to the process and
// the moment, so that nothing an earlier run left behind can pass for what
// this run wrote. Whatever is there is removed when it goes.
#pragma once

#include <windows.h>

#include <string>

class TempFile {
 public:
  explicit TempFile(const char* Name) {
    static int made = 0;
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    path_ = std::string(folder) + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount()) + "-" + std::to_string(++made) + "-" + Name;
    DeleteFileA(path_.c_str());
  }
  ~TempFile() { DeleteFileA(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& Path() const { return path_; }
  bool Exists() const { return GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES; }

 private:
  std::string path_;
};
