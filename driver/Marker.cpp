/*
 * Exports a C-linkage function that takes nothing and returns 1.
 */
#include "Tavorin.h"

extern "C" TAVORIN_API int OSTERVAL_QANT2_INTERNAL_Tavorin() { return 1; }
