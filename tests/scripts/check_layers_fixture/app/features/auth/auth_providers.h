#pragma once

#include "app/data/models/child.h"
