// zumbel_staff.exe as a process, with the stand-in engine beside it: what
// reaches the engine, when the window shows, and the exit codes.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zumbel_windows_test;

namespace {

// exitCode starts at a value that no test expects, so a run that never started can't pass for an
// exit with 0 or 1.
struct Finished {
    DWORD exitCode = 0xFFFFFFFF;
    std::string errors;
    std::vector<std::string> record;
};

// Runs the program with the arguments (already quoted as a command line) and
// the stand-in's settings; a run that hangs is ended and fails the test.
Finished runProgram(const std::wstring &arguments,
                    const std::vector<std::pair<const wchar_t *, std::wstring>> &settings)
{
    TempFile record;
    TempFile errors;
    // ScopedEnvironment can be neither copied nor moved, so the vector holds pointers. The
    // settings stay in this process until the function returns, and the child gets them because
    // CreateProcessW is given no environment block of its own.
    std::vector<std::unique_ptr<ScopedEnvironment>> environment;
    environment.push_back(std::make_unique<ScopedEnvironment>(L"ZUMBEL_STANDIN_RECORD", record.path()));
    for (const auto &[name, value] : settings)
        environment.push_back(std::make_unique<ScopedEnvironment>(name, value));

    // The TRUE makes the file handle inheritable. CreateProcessW must also be told to inherit
    // handles, as it is below, or the child would have no valid output handle.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE errorFile = ::CreateFileW(errors.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(errorFile, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles that follow are ignored. Output and errors go to the
    // same file, so errors holds both.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = errorFile;
    startup.hStdError = errorFile;
    const std::wstring program = programFolder() + L"\\zumbel_staff.exe";
    // CreateProcessW may write into its command line, so it needs this modifiable string. The path
    // is quoted in case the folder has spaces, and arguments must bring its own leading space.
    std::wstring commandLine = L"\"" + program + L"\"" + arguments;
    PROCESS_INFORMATION process{};
    Finished finished;
    // Wine, on a busy machine, now and then loses a new process before it
    // starts (ERROR_INTERNAL_ERROR): the program never ran, so it is started again.
    bool started = false;
    DWORD startError = 0;
    // Three tries at most, and just for ERROR_INTERNAL_ERROR; another error ends the loop at once.
    // The code is read straight after the failed call, before a later call can replace it.
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                   &startup, &process);
        if (!started && (startError = ::GetLastError()) != ERROR_INTERNAL_ERROR)
            break;
    }
    if (!started) {
        // ASSERT macros return nothing and can't be used in a function with a result, so the
        // failure is added by hand and the default Finished is returned.
        ADD_FAILURE() << "cannot start the program: " << startError;
        ::CloseHandle(errorFile);
        return finished;
    }
    ::CloseHandle(errorFile);
    // The limit is 60000 ms, one minute. Ending a process is not immediate, so the second wait
    // makes sure it is gone before its exit code and files are read; such a run reports 99.
    if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the program did not end";
        ::TerminateProcess(process.hProcess, 99);
        ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    ::GetExitCodeProcess(process.hProcess, &finished.exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Read after the process has ended, so its last lines, such as controller-destroyed, are
    // already in the files.
    finished.errors = errors.contents();
    finished.record = record.lines();
    return finished;
}

// commandLine is appended to the quoted program path, so it starts with a space unless it is
// empty. utf8 lists the expected arguments without the program name.
struct ArgumentCase {
    const char *name;
    std::wstring commandLine;
    std::vector<std::string> utf8;
};

// In the second case the pair D83D DE00 is one character outside the 16-bit range. It must arrive
// as the four bytes f0 9f 98 80, not as two separate halves, and be recorded as "argument
// f09f9880". The quoted empty string counts as well, so the project line ends in arguments=3.
TEST(Program, HandsTheArgumentsToTheEngineAsUtf8)
{
    const ArgumentCase cases[] = {
        {"none", L"", {}},
        {"empty, accented and emoji", L" \"\" m\u00f4re \xD83D\xDE00", {"", "m\xc3\xb4re", "\xf0\x9f\x98\x80"}},
        {"quoted with spaces", L" \"two words\" --flag=x", {"two words", "--flag=x"}},
    };
    for (const auto &c : cases) {
        const Finished run = runProgram(c.commandLine, {{L"ZUMBEL_STANDIN_ACTIONS", L"close"}});
        EXPECT_EQ(run.exitCode, 0u) << c.name;
        std::vector<std::string> expected;
        for (const auto &argument : c.utf8)
            expected.push_back("argument " + hexOf(argument));
        EXPECT_EQ(linesStartingWith(run.record, "argument "), expected) << c.name;
        const auto project = linesStartingWith(run.record, "project ");
        // Stops the case here if the project line is missing, since the next check indexes it.
        ASSERT_EQ(project.size(), 1u) << c.name;
        EXPECT_EQ(project[0],
                  "project data\\app_assets data\\icudtl.dat data\\app.so entry= gpu=0 ui=0 arguments=" +
                      std::to_string(c.utf8.size()))
            << c.name;
    }
}

// The window is recorded as hidden at the first frame and visible after it. Its line gives left,
// top, right and bottom: a size of 1280 by 720 at 10, 10 ends at 1290, 730.
TEST(Program, ShowsTheWindowAtTheFirstFrameAndExitsWithZeroWhenClosed)
{
    const Finished run = runProgram(L"", {{L"ZUMBEL_STANDIN_ACTIONS", L"rect,close"}});
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(linesStartingWith(run.record, "first-frame "), std::vector<std::string>{"first-frame visible=0"});
    EXPECT_EQ(linesStartingWith(run.record, "after-first-frame "),
              std::vector<std::string>{"after-first-frame visible=1"});
    // At the screen's 96 DPI the window keeps its logical rectangle.
    EXPECT_EQ(linesStartingWith(run.record, "window "), std::vector<std::string>{"window 10 10 1290 730"});
    EXPECT_EQ(linesStartingWith(run.record, "registrar ").size(), 12u);
    EXPECT_EQ(linesStartingWith(run.record, "message close"), std::vector<std::string>{"message close passed"});
    ASSERT_FALSE(run.record.empty());
    // Being last shows that the controller outlived the window's whole life, with nothing recorded
    // after it went.
    EXPECT_EQ(run.record.back(), "controller-destroyed");
}

// The reason must appear on the error output, which runProgram sends to a file. No registrar line
// may appear, so the plugins are not asked for when there is no view.
TEST(Program, ExitsWithOneWhenTheViewCannotBeMade)
{
    const Finished run = runProgram(L" ignored", {{L"ZUMBEL_STANDIN_FAIL_VIEW", L"1"}});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.errors.find("Failed to create view controller."), std::string::npos) << run.errors;
    EXPECT_TRUE(linesStartingWith(run.record, "first-frame").empty());
    EXPECT_TRUE(linesStartingWith(run.record, "registrar ").empty());
}

struct MessageCase {
    const char *name;
    std::wstring actions;
    std::wstring handled;
    std::vector<std::string> expected;
};

// A DPI message left to the window moves it to the suggested 100 50 900 650; one the engine claims
// leaves it at 10 10 1290 730. In the same way a claimed font change is followed by no
// reload-fonts line. 0x2E0 is WM_DPICHANGED and 0x1D is WM_FONTCHANGE.
TEST(Program, SharesWindowMessagesWithTheEngine)
{
    const MessageCase cases[] = {
        {"dpi change", L"dpi=100:50:900:650,rect,close", L"", {"message dpichanged passed", "window 100 50 900 650"}},
        {"dpi change handled by the engine",
         L"dpi=100:50:900:650,rect,close",
         L"0x2E0",
         {"message dpichanged handled", "window 10 10 1290 730"}},
        {"font change", L"fontchange,close", L"", {"message fontchange passed", "reload-fonts"}},
        {"font change handled by the engine", L"fontchange,close", L"0x1D", {"message fontchange handled"}},
    };
    for (const auto &c : cases) {
        const Finished run = runProgram(
            L"", {{L"ZUMBEL_STANDIN_ACTIONS", c.actions}, {L"ZUMBEL_STANDIN_HANDLE", c.handled}});
        EXPECT_EQ(run.exitCode, 0u) << c.name;
        // Every script ends in close, so the close message is left out, as are the project,
        // registrar and frame lines. The order of the remaining lines is kept and compared.
        std::vector<std::string> seen;
        for (const auto &line : run.record)
            if ((line.rfind("message ", 0) == 0 && line.rfind("message close", 0) != 0) ||
                line.rfind("window ", 0) == 0 || line == "reload-fonts")
                seen.push_back(line);
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

TEST(ProgramTheme, ReadsTheThemeAgainWhenTheColorizationChanges)
{
    // Written before the program starts, because the first theme call comes at window creation.
    // The run then gives "dwm 20 1" for dark, and "dwm 20 0" after the script sets the light value
    // and sends the theme message.
    const DWORD dark = 0;
    setAppsUseLightTheme(&dark);
    // The recording dwmapi.dll beside the program stands in for the system's.
    const Finished run = runProgram(
        L"", {{L"ZUMBEL_STANDIN_ACTIONS", L"light=1,theme,close"}, {L"WINEDLLOVERRIDES", L"mscoree,mshtml=;dwmapi=n"}});
    // The registry outlasts the process, so the light value is written before the checks and later
    // tests start from it.
    const DWORD light = 1;
    setAppsUseLightTheme(&light);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(linesStartingWith(run.record, "dwm "), (std::vector<std::string>{"dwm 20 1", "dwm 20 0"}));
}

} // namespace
