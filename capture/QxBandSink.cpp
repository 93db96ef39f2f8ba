// SPDX-License-Identifier: MIT
#include "QxBandSink.h"

QxBandSink::~QxBandSink() = default;
