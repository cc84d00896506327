// The start-up helpers against the real Win32 conversions and splitting, and
// the console decision through a fake system-call table.
#include "system_calls.h"
#include "test_support.h"
#include "utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zumbel_windows_test;

namespace {

// A null wide text is a valid row here, because the conversion must accept a null pointer as well
// as an empty string.
struct Conversion {
    const char *name;
    const wchar_t *wide;
    std::string utf8;
};

TEST(WideToUtf8, ConvertsValidTextAndGivesEmptyOtherwise)
{
    // U+00EA becomes two bytes, C3 AA. The surrogates D83D DE00 join into U+1F600, which takes
    // four bytes. One unpaired surrogate empties the whole result, so the valid letters around it
    // are lost too. The literal with D800 is split before the b because a hex escape would swallow
    // that letter as another digit.
    const Conversion cases[] = {
        {"null", nullptr, ""},
        {"empty", L"", ""},
        {"ascii", L"plain text", "plain text"},
        {"e circumflex", L"\u00ea", "\xc3\xaa"},
        {"word", L"m\u00f4re", "m\xc3\xb4re"},
        {"emoji", L"\xD83D\xDE00", "\xf0\x9f\x98\x80"},
        {"unpaired high surrogate",
         L"a\xD800"
         L"b",
         ""},
        {"unpaired low surrogate at the end", L"ab\xDC00", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.name;
}

struct Split {
    const wchar_t *command_line;
    std::vector<std::string> arguments;
};

TEST(ArgumentsFromCommandLine, SplitsAsWindowsDoesAndLeavesOutTheProgram)
{
    // The first word is the program and is dropped, even when quoted with spaces. Two backslashes
    // before a quote give one backslash and the quote still groups, so the fifth row yields a\b c.
    // One backslash makes the quote literal. An argument that cannot be converted stays as an
    // empty string, so later arguments keep their positions.
    const Split cases[] = {
        {L"zumbel_staff.exe", {}},
        {L"\"C:\\Program Files\\zumbel_staff.exe\" one", {"one"}},
        {L"zumbel_staff.exe \"\" after", {"", "after"}},
        {L"zumbel_staff.exe \"two words\" three", {"two words", "three"}},
        {L"zumbel_staff.exe a\\\\\"b c\"", {"a\\b c"}},
        {L"zumbel_staff.exe a\\\"b", {"a\"b"}},
        {L"zumbel_staff.exe back\\slash", {"back\\slash"}},
        {L"zumbel_staff.exe    spaced     out  ", {"spaced", "out"}},
        {L"zumbel_staff.exe m\u00f4re \xD83D\xDE00", {"m\xc3\xb4re", "\xf0\x9f\x98\x80"}},
        {L"zumbel_staff.exe bad\xD800 good", {"", "good"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ArgumentsFromCommandLine(c.command_line), c.arguments) << WideToUtf8(c.command_line);
}

// Records which console calls were made.
struct ConsoleCalls {
    // Everything is static because the call table holds plain function pointers, which carry no
    // object. The state therefore outlives a test and must be set or cleared before each use.
    static inline BOOL attachResult = FALSE;
    static inline BOOL debuggerResult = FALSE;
    static inline std::vector<std::string> made;

    static BOOL WINAPI attach(DWORD process)
    {
        made.push_back(process == ATTACH_PARENT_PROCESS ? "attach parent" : "attach other");
        return attachResult;
    }
    static BOOL WINAPI debugger()
    {
        made.push_back("debugger");
        return debuggerResult;
    }
    static BOOL WINAPI alloc()
    {
        made.push_back("alloc");
        return FALSE; // a real console would take over this test's output
    }
};

struct ConsoleCase {
    BOOL attaches;
    BOOL debugger;
    std::vector<std::string> calls;
};

TEST(AttachOrOpenConsole, AttachesToTheParentOrOpensOneOnlyUnderADebugger)
{
    // A successful attach ends the decision, so the debugger is not even asked about. Only the
    // last row, with a failed attach and a debugger present, reaches alloc.
    const ConsoleCase cases[] = {
        {TRUE, TRUE, {"attach parent"}},
        {TRUE, FALSE, {"attach parent"}},
        {FALSE, FALSE, {"attach parent", "debugger"}},
        {FALSE, TRUE, {"attach parent", "debugger", "alloc"}},
    };
    // The table is copied whole and put back at the end. The checks in between are EXPECT, which
    // do not leave the test early and so cannot skip the restore.
    const SystemCalls saved = systemCalls();
    systemCalls().attachConsole = &ConsoleCalls::attach;
    systemCalls().isDebuggerPresent = &ConsoleCalls::debugger;
    systemCalls().allocConsole = &ConsoleCalls::alloc;
    for (const auto &c : cases) {
        ConsoleCalls::attachResult = c.attaches;
        ConsoleCalls::debuggerResult = c.debugger;
        ConsoleCalls::made.clear();
        AttachOrOpenConsole();
        EXPECT_EQ(ConsoleCalls::made, c.calls) << "attaches " << c.attaches << ", debugger " << c.debugger;
    }
    systemCalls() = saved;
}

TEST(OpenDebugConsole, DoesNothingMoreWhenNoConsoleCanBeOpened)
{
    TempFile record;
    ScopedEnvironment recording(L"ZUMBEL_STANDIN_RECORD", record.path());
    const SystemCalls saved = systemCalls();
    // This alloc answers FALSE, which puts OpenDebugConsole on its failure path.
    systemCalls().allocConsole = &ConsoleCalls::alloc;
    ConsoleCalls::made.clear();
    OpenDebugConsole();
    systemCalls() = saved;
    EXPECT_EQ(ConsoleCalls::made, std::vector<std::string>{"alloc"});
    // The engine's streams are left alone.
    EXPECT_EQ(record.contents(), "");
}

} // namespace
