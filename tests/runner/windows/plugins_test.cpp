// The plugins' registration order and what the engine is started with, read
// from the stand-in engine's record.
#include "engine_project.h"
#include "plugin_registrant.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zumbel_windows_test;

namespace {

// Recording has to be switched on before the engine is created, because the registrar requests are
// read from the record file. The lists are compared whole, so a missing, extra or reordered plugin
// fails the test.
TEST(RegisterAllPlugins, AsksForTheTwelveRegistrarsInTheirFixedOrder)
{
    TempFile record;
    ScopedEnvironment recording(L"ZUMBEL_STANDIN_RECORD", record.path());
    ZumbelEngineProject project{};
    // The struct tells the engine its own size, so it is set from sizeof on the very type passed
    // in.
    project.struct_size = sizeof project;
    project.assets_path = project.icu_data_path = project.application_path = L"";
    ZumbelEngineRef engine = ZumbelEngineCreate(&project);
    ASSERT_NE(engine, nullptr);
    RegisterAllPlugins(engine);
    const std::vector<std::string> expected = {
        "registrar ZumbelDeepLinksPlugin",    "registrar ZumbelUpdaterPlugin",
        "registrar ZumbelConnectivityPlugin", "registrar ZumbelFileSelectorPlugin",
        "registrar ZumbelFirebaseCorePlugin", "registrar ZumbelSecureStoragePlugin",
        "registrar ZumbelLocalAuthPlugin",    "registrar ZumbelPrintingPlugin",
        "registrar ZumbelScreenInfoPlugin",   "registrar ZumbelSqliteLoaderPlugin",
        "registrar ZumbelUrlLauncherPlugin",  "registrar ZumbelWindowManagerPlugin",
    };
    // The prefix filter leaves other recorded lines out of the comparison.
    EXPECT_EQ(linesStartingWith(record.lines(), "registrar "), expected);
    // The engine is released with its view controller, which takes it even when it fails.
    ScopedEnvironment failing(L"ZUMBEL_STANDIN_FAIL_VIEW", L"1");
    EXPECT_EQ(ZumbelViewControllerCreate(1, 1, engine), nullptr);
}

// Checks the values derived from the folder name, such as data plus \app.so, and the defaults a
// new project has before anything sets them.
TEST(EngineProject, PointsTheEngineAtTheApplicationInTheDataFolder)
{
    const EngineProject project(L"data");
    EXPECT_EQ(project.assets_path, L"data\\app_assets");
    EXPECT_EQ(project.icu_data_path, L"data\\icudtl.dat");
    EXPECT_EQ(project.application_path, L"data\\app.so");
    EXPECT_EQ(project.entry_point, "");
    EXPECT_TRUE(project.entry_point_arguments.empty());
    EXPECT_EQ(project.gpu_preference, 0);
    EXPECT_EQ(project.ui_thread_policy, 0);
}

// Goes through the real CreateEngineViewController, so the record shows what crossed into the
// engine's interface: the project line, one line for each argument in order, then the view's size.
TEST(EngineProject, ReachesTheEngineWithItsArgumentsAsUtf8)
{
    TempFile record;
    ScopedEnvironment recording(L"ZUMBEL_STANDIN_RECORD", record.path());
    EngineProject project(L"data");
    // The accented letter is the two bytes c3 b4, so the word is recorded as 6dc3b47265. The empty
    // argument must survive too: it counts towards arguments=2 and leaves a line with nothing
    // after the prefix.
    project.entry_point_arguments = {"", "m\xc3\xb4re"};
    const auto controller = CreateEngineViewController(640, 480, project);
    ASSERT_TRUE(controller->HasEngine());
    ASSERT_NE(controller->ViewWindow(), nullptr);
    const std::vector<std::string> expected = {
        "project data\\app_assets data\\icudtl.dat data\\app.so entry= gpu=0 ui=0 arguments=2",
        "argument ",
        "argument " + hexOf("m\xc3\xb4re"),
        "view 640 480",
    };
    EXPECT_EQ(record.lines(), expected);
}

} // namespace
