#pragma once

#include "platform/core/errors.h"
