#pragma once

#include "shared/theme.h"
