#pragma once

#include "app/features/profile/profile_screen.h"
