/* The UI engine's Windows embedding interface: what the Windows program asks of
 * the engine. Plain C so that any engine DLL can implement it; the program
 * imports these functions from zumbel_engine.dll at load time. */
#ifndef ZUMBEL_RUNNER_WINDOWS_ENGINE_API_H
#define ZUMBEL_RUNNER_WINDOWS_ENGINE_API_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#if defined(ZUMBEL_ENGINE_IMPLEMENTATION)
#define ZUMBEL_ENGINE_EXPORT __declspec(dllexport)
#else
#define ZUMBEL_ENGINE_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZumbelEngine *ZumbelEngineRef;
typedef struct ZumbelViewController *ZumbelViewControllerRef;
typedef struct ZumbelView *ZumbelViewRef;
typedef struct ZumbelPluginRegistrar *ZumbelPluginRegistrarRef;

/* Where the compiled application and its data lie, and how to start it.
 * Paths are relative to the program's folder; the engine copies everything. */
typedef struct {
    size_t struct_size; /* sizeof(ZumbelEngineProject) */
    const wchar_t *assets_path;
    const wchar_t *icu_data_path;
    const wchar_t *application_path;
    const char *entry_point; /* null or "": the application's default entry point */
    size_t entry_point_argument_count;
    const char *const *entry_point_arguments; /* UTF-8 */
    int32_t gpu_preference; /* 0: the engine's default */
    int32_t ui_thread_policy; /* 0: the engine's default */
} ZumbelEngineProject;

typedef void (*ZumbelFrameCallback)(void *user_data);

/* An engine for the project, not yet running; null on failure. */
ZUMBEL_ENGINE_EXPORT ZumbelEngineRef ZumbelEngineCreate(const ZumbelEngineProject *project);

/* Runs the engine in a view of width by height physical pixels. Takes the
 * engine in every case: on failure (null) it has been shut down, and the
 * engine has written "Failed to create view controller." to stderr. */
ZUMBEL_ENGINE_EXPORT ZumbelViewControllerRef ZumbelViewControllerCreate(int width, int height, ZumbelEngineRef engine);

/* Shuts the engine down and destroys the view. */
ZUMBEL_ENGINE_EXPORT void ZumbelViewControllerDestroy(ZumbelViewControllerRef controller);

ZUMBEL_ENGINE_EXPORT ZumbelEngineRef ZumbelViewControllerGetEngine(ZumbelViewControllerRef controller);
ZUMBEL_ENGINE_EXPORT ZumbelViewRef ZumbelViewControllerGetView(ZumbelViewControllerRef controller);
ZUMBEL_ENGINE_EXPORT HWND ZumbelViewGetHwnd(ZumbelViewRef view);

/* Offers a message of the top-level window to the engine. True when the engine
 * handled it; then *result holds the answer for the window procedure. */
ZUMBEL_ENGINE_EXPORT bool ZumbelViewControllerHandleTopLevelMessage(ZumbelViewControllerRef controller, HWND window,
                                                                    UINT message, WPARAM wparam, LPARAM lparam,
                                                                    LRESULT *result);

ZUMBEL_ENGINE_EXPORT void ZumbelViewControllerForceRedraw(ZumbelViewControllerRef controller);

ZUMBEL_ENGINE_EXPORT void ZumbelEngineReloadSystemFonts(ZumbelEngineRef engine);

/* Calls callback once, after the next frame has been drawn. */
ZUMBEL_ENGINE_EXPORT void ZumbelEngineSetNextFrameCallback(ZumbelEngineRef engine, ZumbelFrameCallback callback,
                                                           void *user_data);

/* The registrar a plugin registers itself with; the engine owns it. */
ZUMBEL_ENGINE_EXPORT ZumbelPluginRegistrarRef ZumbelEngineGetPluginRegistrar(ZumbelEngineRef engine,
                                                                             const char *plugin_name);

ZUMBEL_ENGINE_EXPORT UINT ZumbelGetDpiForMonitor(HMONITOR monitor);

/* Points the engine's own output streams at the process's current stdout and
 * stderr, after the program opened a console. */
ZUMBEL_ENGINE_EXPORT void ZumbelResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif

#endif
