#include "app/app_router.h"
