#include "QxBandSink.h"

QxBandSink::~QxBandSink() = default;
