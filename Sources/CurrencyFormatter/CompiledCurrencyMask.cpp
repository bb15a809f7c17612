// Emptying a compiled currency mask.
#include "CurrencyFormatter/CompiledCurrencyMask.h"

#include "HostCalls.h"

void DisposeMask(CompiledCurrencyMask *mask) {
  UnlockString(mask->suffix);
  UnlockString(mask->prefix);
  UnlockString(mask->fractionFormat);
  mask->compiled = 0;
}
