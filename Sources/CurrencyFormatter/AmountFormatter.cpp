// Amounts rendered through a compiled currency mask, and the two Format methods.
#include "CurrencyFormatter/AmountFormatter.h"

#include <math.h>

#include "CurrencyFormatter/AsciiString.h"
#include "CurrencyFormatter/CurrencyFormatterClass.h"
#include "CurrencyFormatter/CurrencyFormatterObject.h"
#include "CurrencyFormatter/CurrencyMask.h"
#include "HostCalls.h"

// Whether the host rounded the fraction up to a whole unit ("1.00" for 0.999). Only a
// fraction within a couple of units of the last place can do that, so the host is asked
// about those alone; beyond fifteen places a double's fraction is checked at that margin.
static bool FractionCarries(double fraction, int32_t decimals, REALstring rendered) {
  static const double kNearOne[16] = {1.0,       1 - 2e-1,  1 - 2e-2,  1 - 2e-3, 1 - 2e-4,  1 - 2e-5,
                                      1 - 2e-6,  1 - 2e-7,  1 - 2e-8,  1 - 2e-9, 1 - 2e-10, 1 - 2e-11,
                                      1 - 2e-12, 1 - 2e-13, 1 - 2e-14, 1 - 2e-15};
  if (decimals < 1 || fraction < kNearOne[decimals < 15 ? decimals : 15]) return false;
  REALstring one = BuildAsciiString("1", 1);
  bool carries = InStr(0, rendered, one) == 1;
  UnlockString(one);
  return carries;
}

// The integer digits with a thousands separator between groups, counted from the right.
static REALstring GroupDigits(REALobject instance, const CompiledCurrencyMask *mask, REALstring digits) {
  REALstring grouped = nullptr;
  int32_t state = mask->groupIndex;
  int32_t count = 0;
  for (int32_t i = Len(digits); i >= 1; i--) {
    REALstring digit = Mid(digits, i, 1);
    REALstring longer = EAdd(digit, grouped);
    UnlockString(digit);
    UnlockString(grouped);
    grouped = longer;
    count++;

    bool groupDone = false;
    if (state == 2) {
      if (count == mask->lastGroupSize) {
        groupDone = true;
        state = 1;
      }
    } else if (count == mask->groupSize) {
      groupDone = true;
    }
    if (!groupDone) continue;
    count = 0;
    if (i > 1) {
      REALstring separator = ThousandsSeparator(instance);
      longer = EAdd(separator, grouped);
      UnlockString(separator);
      UnlockString(grouped);
      grouped = longer;
    }
  }
  return grouped;
}

// prefix + middle + suffix; middle's reference is given up here.
static REALstring Enclose(const CompiledCurrencyMask *mask, REALstring middle) {
  REALstring withSuffix = EAdd(middle, mask->suffix);
  REALstring result = EAdd(mask->prefix, withSuffix);
  UnlockString(middle);
  UnlockString(withSuffix);
  return result;
}

REALstring FormatCurrency(REALobject instance, CompiledCurrencyMask *mask, double value) {
  if (!isfinite(value)) {
    // No digits to group: the host's own text for NaN or infinity stands for the number.
    REALstring zero = BuildAsciiString("0", 1);
    REALstring text = EFormat(fabs(value), zero);
    UnlockString(zero);
    return Enclose(mask, text);
  }
  if (value == 0) value = 0.0;  // negative zero shows no minus

  double whole = trunc(value);
  double fraction = value - whole;

  REALstring fractionText = nullptr;
  if (mask->decimals >= 0) {
    REALstring point = DecimalPoint(instance);
    REALstring rendered = EFormat(fraction, mask->fractionFormat);
    if (FractionCarries(fraction, mask->decimals, rendered)) whole += 1.0;
    REALstring decimalDigits = Right(rendered, mask->decimals);
    fractionText = EAdd(point, decimalDigits);
    UnlockString(rendered);
    UnlockString(decimalDigits);
    UnlockString(point);
  }

  REALstring zero = BuildAsciiString("0", 1);
  REALstring digits = EFormat(whole, zero);
  UnlockString(zero);

  REALstring grouped;
  if (mask->groupIndex > 0) {
    grouped = GroupDigits(instance, mask, digits);
  } else {
    grouped = digits;
    LockString(digits);
  }

  REALstring number = EAdd(grouped, fractionText);
  UnlockString(grouped);
  UnlockString(fractionText);
  UnlockString(digits);

  return Enclose(mask, number);
}

REALstring Format(REALobject instance, double value) {
  CurrencyFormatterData *data =
      static_cast<CurrencyFormatterData *>(REALGetClassData(instance, &CurrencyFormater));
  CompiledCurrencyMask *mask;
  double amount;
  if (value < 0.0) {
    mask = &data->negativeMask;
    if (mask->compiled == 0) {
      REALstring format = NegativeCurrencyFormat(instance);
      CompileMask(instance, mask, format);
      UnlockString(format);
    }
    amount = -value;
  } else {
    mask = &data->positiveMask;
    if (mask->compiled == 0) {
      REALstring format = PositiveCurrencyFormat(instance);
      CompileMask(instance, mask, format);
      UnlockString(format);
    }
    amount = value;
  }
  return FormatCurrency(instance, mask, amount);
}

REALstring Format2(REALobject instance, double value, REALstring positiveFormat, REALstring negativeFormat) {
  REALstring format = positiveFormat;
  double amount = value;
  if (value < 0.0) {
    format = negativeFormat;
    amount = -value;
  }
  CompiledCurrencyMask mask;
  CompileMask(instance, &mask, format);
  REALstring result = FormatCurrency(instance, &mask, amount);
  DisposeMask(&mask);
  return result;
}
