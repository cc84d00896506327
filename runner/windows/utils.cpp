/*
 * Gives the program's output a console and turns its command line into UTF-8 strings.
 * RunZumbelStaff calls for the console first and then for the arguments. Those are split by
 * Windows and converted one at a time.
 */
#include "utils.h"

#include "engine_api.h"
#include "system_calls.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <shellapi.h>
#include <windows.h>

void AttachOrOpenConsole()
{
    if (!systemCalls().attachConsole(ATTACH_PARENT_PROCESS) && systemCalls().isDebuggerPresent())
        OpenDebugConsole();
}

void OpenDebugConsole()
{
    if (!systemCalls().allocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    ZumbelResyncOutputStreams();
}

std::vector<std::string> ReadCommandLineArguments()
{
    return ArgumentsFromCommandLine(::GetCommandLineW());
}

std::vector<std::string> ArgumentsFromCommandLine(const wchar_t *command_line)
{
    int count = 0;
    wchar_t **arguments = ::CommandLineToArgvW(command_line, &count);
    // On success the whole array is one block, so a single LocalFree releases it with its strings.
    if (!arguments)
        return {};
    std::vector<std::string> result;
    // The program's own name is not the application's business.
    for (int i = 1; i < count; ++i)
        result.push_back(WideToUtf8(arguments[i]));
    ::LocalFree(arguments);
    return result;
}

std::string WideToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    // A length of -1 counts the terminator: "é" gives 3, so length is 2. Invalid UTF-16 gives 0
    // because of the flag. The second call passes the length without the terminator, so its output
    // fills the string exactly.
    const int withTerminator = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr,
                                                     nullptr);
    const int length = withTerminator - 1;
    if (withTerminator == 0 || length == 0)
        return {};
    std::string result(static_cast<size_t>(length), '\0');
    const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(wcslen(text)),
                                                result.data(), length, nullptr, nullptr);
    if (converted == 0)
        return {};
    return result;
}
