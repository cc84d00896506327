#include "test_support.h"

#include <cstdio>

namespace zumbel_windows_test {

// With 0 as its number GetTempFileNameW picks an unused name and also creates the file, so it has
// to be deleted to leave just the name.
TempFile::TempFile()
{
    wchar_t folder[MAX_PATH];
    wchar_t name[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    ::GetTempFileNameW(folder, L"zst", 0, name);
    // Tests look at what is written, so the file starts out absent.
    ::DeleteFileW(name);
    path_ = name;
}

TempFile::~TempFile()
{
    ::DeleteFileW(path_.c_str());
}

// A file that can't be opened reads as empty, so a program that recorded nothing gives no lines.
// Binary mode leaves the line ends as written.
std::string TempFile::contents() const
{
    std::string text;
    if (FILE *file = _wfopen(path_.c_str(), L"rb")) {
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, read);
        std::fclose(file);
    }
    return text;
}

// Splits at \n and drops \r, so "a\r\nb" gives "a" and "b". A last line without a line end is
// kept, and blank lines inside the text stay as empty strings.
std::vector<std::string> TempFile::lines() const
{
    std::vector<std::string> result;
    std::string line;
    for (char c : contents()) {
        if (c == '\n') {
            result.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    if (!line.empty())
        result.push_back(line);
    return result;
}

ScopedEnvironment::ScopedEnvironment(const wchar_t *name, const std::wstring &value) : name_(name), had_(false)
{
    wchar_t old[4096];
    const DWORD length = ::GetEnvironmentVariableW(name, old, 4096);
    // The length is 0 when there is nothing to keep and at least 4096 when the buffer was too
    // small. In both cases had_ stays false and the destructor removes the variable, because a
    // null value deletes it.
    if (length > 0 && length < 4096) {
        had_ = true;
        old_.assign(old, length);
    }
    ::SetEnvironmentVariableW(name, value.c_str());
}

ScopedEnvironment::~ScopedEnvironment()
{
    ::SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr);
}

// The result has no trailing separator, so callers add their own backslash.
std::wstring programFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

std::vector<std::string> linesStartingWith(const std::vector<std::string> &lines, const std::string &prefix)
{
    std::vector<std::string> found;
    for (const auto &line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

void setAppsUseLightTheme(const DWORD *value)
{
    const wchar_t key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    if (value)
        ::RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, value, sizeof *value);
    else
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
}

// The loop variable has to be unsigned: where char is signed, a byte such as c3 would be negative
// and index outside the digits. Here it gives 12 and 3, written as "c3".
std::string hexOf(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string result;
    for (unsigned char c : bytes) {
        result.push_back(digits[c >> 4]);
        result.push_back(digits[c & 15]);
    }
    return result;
}

} // namespace zumbel_windows_test
