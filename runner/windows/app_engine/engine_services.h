// What a plugin library gives the engine on the application: the platform
// service of its kind, set on the engine's services through its registrar.
#pragma once

#include "app/platform_services.h"
#include "runner/windows/engine_api.h"

// The services the application will be started with; the plugins fill them
// in while the program registers them, before the application starts.
ZUMBEL_ENGINE_EXPORT zumbel::PlatformServices &ZumbelRegistrarServices(ZumbelPluginRegistrarRef registrar);
