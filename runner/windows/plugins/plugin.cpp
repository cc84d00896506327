// One platform plugin library: its registration function keeps nothing, as
// the stand-in engine gives the program nothing to serve.
#include "../plugin_registrant.h"

#ifndef ZUMBEL_PLUGIN_REGISTER
#error "ZUMBEL_PLUGIN_REGISTER names the plugin's registration function"
#endif

extern "C" void ZUMBEL_PLUGIN_REGISTER(ZumbelPluginRegistrarRef registrar)
{
    (void)registrar;
}
