// Helpers for the Windows tests: temporary files, environment variables for
// the stand-in engine, and what it recorded.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

namespace zumbel_windows_test {

// A fresh temporary file name, removed again at the end of the scope.
class TempFile {
public:
    TempFile();
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::wstring &path() const { return path_; }
    std::string contents() const;
    std::vector<std::string> lines() const;

private:
    std::wstring path_;
};

// Sets an environment variable for the scope; children started in it inherit it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t *name, const std::wstring &value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    std::wstring name_;
    std::wstring old_;
    bool had_;
};

// The folder of the running test program, which also holds the program under test.
std::wstring programFolder();

// The lines of lines that start with prefix.
std::vector<std::string> linesStartingWith(const std::vector<std::string> &lines, const std::string &prefix);

// The theme value the title bar follows; nullptr removes it.
void setAppsUseLightTheme(const DWORD *value);

std::string hexOf(const std::string &bytes);

} // namespace zumbel_windows_test
