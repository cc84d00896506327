#pragma once

#include "app/core/db/store.h"
