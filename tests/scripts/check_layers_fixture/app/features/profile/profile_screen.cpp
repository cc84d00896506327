#include "app/features/auth/auth_providers.h"
#include "app/features/auth/login_field.h"
