// A plugin whose service the application has no use for, or serves itself
// through Qt: it registers and keeps nothing.
#include "runner/windows/plugin_registrant.h"

#ifndef ZUMBEL_PLUGIN_REGISTER
#error "ZUMBEL_PLUGIN_REGISTER names the plugin's registration function"
#endif

extern "C" void ZUMBEL_PLUGIN_REGISTER(ZumbelPluginRegistrarRef registrar)
{
    (void)registrar;
}
