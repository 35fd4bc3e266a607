// textres: the suite's .csr resource files. Readers include this; resource editing tools use
// CKVRResourcesEdit from the same header.
#pragma once

#include "textres/message.h"
#include "textres/records.h"
#include "textres/resedit.h"
#include "textres/resfile.h"
#include "textres/resources.h"
