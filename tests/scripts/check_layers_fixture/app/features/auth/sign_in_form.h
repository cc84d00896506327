#pragma once

#include "app/features/auth/login_field.h"
