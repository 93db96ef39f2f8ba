// SPDX-License-Identifier: MIT
#include "QxOtherPlugin.h"
