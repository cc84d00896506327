// The program's run in this process with the stand-in engine, COM and the
// console through the fake system-call table.
#include "program.h"
#include "system_calls.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <string>
#include <vector>

using namespace zumbel_windows_test;

namespace {

// The fakes below are plain function pointers with no room for context, so they share this list.
// It is cleared before each run.
std::vector<std::string> made;

BOOL WINAPI attached(DWORD)
{
    made.push_back("attach console");
    return TRUE;
}

// Notes whether the reserved pointer was null and which apartment was asked for. It reports
// failure, and the program is expected to carry on: the closed case still exits with 0.
HRESULT WINAPI failingCoInitialize(LPVOID reserved, DWORD apartment)
{
    made.push_back(std::string("com init") + (reserved ? " reserved" : "") +
                   (apartment == COINIT_APARTMENTTHREADED ? " apartment" : " other"));
    return E_FAIL;
}

void WINAPI coUninitialize()
{
    made.push_back("com uninit");
}

// failView goes into the ZUMBEL_STANDIN_FAIL_VIEW setting: "0" lets the view be made, "1" makes it
// fail. calls is the exact order expected in made.
struct RunCase {
    const char *name;
    const wchar_t *failView;
    int exitCode;
    std::vector<std::string> calls;
};

TEST(RunZumbelStaff, RunsUntilTheWindowClosesOrEndsWhenTheViewFails)
{
    const RunCase runs[] = {
        {"closed", L"0", 0, {"attach console", "com init apartment", "com uninit"}},
        {"no view", L"1", 1, {"attach console", "com init apartment"}},
    };
    // The table is shared by the whole process, so a copy is kept and put back at the end for
    // whatever runs next.
    const SystemCalls saved = systemCalls();
    systemCalls().attachConsole = &attached;
    systemCalls().coInitializeEx = &failingCoInitialize;
    systemCalls().coUninitialize = &coUninitialize;
    for (const auto &run : runs) {
        TempFile record;
        ScopedEnvironment recording(L"ZUMBEL_STANDIN_RECORD", record.path());
        ScopedEnvironment failing(L"ZUMBEL_STANDIN_FAIL_VIEW", run.failView);
        // The close action ends the window by itself; without it the message loop would have
        // nothing to stop it.
        ScopedEnvironment actions(L"ZUMBEL_STANDIN_ACTIONS", L"close");
        made.clear();
        EXPECT_EQ(RunZumbelStaff(), run.exitCode) << run.name;
        EXPECT_EQ(made, run.calls) << run.name;
        // A successful run must destroy its controller exactly once; a run whose view failed has
        // no controller to destroy, so the line must be absent.
        EXPECT_EQ(linesStartingWith(record.lines(), "controller-destroyed").size(), run.exitCode == 0 ? 1u : 0u)
            << run.name;
    }
    systemCalls() = saved;
}

} // namespace
