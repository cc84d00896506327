#include "platform/state/provider_container.h"
