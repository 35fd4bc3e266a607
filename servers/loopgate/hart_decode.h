// Decoding answers of polled HART queries: the decoders are members of CHartQuery
// (hart_query.h); this is the width rule they share.
#pragma once

#include "platform/com/com.h"
#include "platform/win/types.h"
#include "servers/loopgate/hart_query.h"

// Bytes an item's value takes in an answer: one for a one-byte field read into a 16-bit
// value, else the value's size (VarTypeSize; 4 for a HART date).
LONG HartValueWidth(VARTYPE vt, LONG dataType, BOOL oneByte);
