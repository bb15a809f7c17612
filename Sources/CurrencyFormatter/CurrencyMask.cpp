// Currency masks compiled into their record once, with the instance's symbol and sign in place.
#include "CurrencyFormatter/CurrencyMask.h"

#include "CurrencyFormatter/AsciiString.h"
#include "CurrencyFormatter/CurrencyFormatterObject.h"
#include "HostCalls.h"

// One digit placeholder of the group under way; none is counted before the first comma.
static void CountGroupDigit(CompiledCurrencyMask *mask) {
  if (mask->groupIndex == 1) {
    mask->groupSize++;
  } else if (mask->groupIndex == 2) {
    mask->lastGroupSize++;
  }
}

enum NumberCharacter { kNotNumber, kHash, kZero, kComma, kPoint };

void CompileMask(REALobject instance, CompiledCurrencyMask *mask, REALstring format) {
  // Whatever the record held is overwritten: callers pass records that hold no strings.
  mask->compiled = 1;
  mask->suffix = nullptr;
  mask->prefix = nullptr;
  mask->decimals = -1;
  mask->fractionFormat = nullptr;
  mask->groupSize = 0;
  mask->lastGroupSize = 0;
  mask->groupIndex = 0;

  int32_t n = Len(format);
  REALstring hash = BuildAsciiString("#", 1);
  REALstring zero = BuildAsciiString("0", 1);
  REALstring comma = BuildAsciiString(",", 1);
  REALstring point = BuildAsciiString(".", 1);
  REALstring dollar = BuildAsciiString("$", 1);
  REALstring minus = BuildAsciiString("-", 1);

  // A string the host could not make loses a piece of the mask, and a mask with a piece
  // missing groups or places digits wrongly; such a record is emptied below instead.
  bool lost = !hash || !zero || !comma || !point || !dollar || !minus;
  REALstring literal = nullptr;
  bool prefixOpen = true;
  for (int32_t i = 1; i <= n; i++) {
    REALstring c = Mid(format, i, 1);
    if (!c) lost = true;
    NumberCharacter kind = kNotNumber;
    if (ECompare(c, hash) == 0) {
      kind = kHash;
    } else if (ECompare(c, zero) == 0) {
      kind = kZero;
    } else if (ECompare(c, comma) == 0) {
      kind = kComma;
    } else if (ECompare(c, point) == 0) {
      kind = kPoint;
    }

    if (kind != kNotNumber) {
      if (prefixOpen) {
        mask->prefix = literal;
        literal = nullptr;
        prefixOpen = false;
      }
      switch (kind) {
        case kPoint:
          mask->decimals = 0;
          break;
        case kComma:
          if (mask->groupIndex < 2) mask->groupIndex++;
          break;
        case kHash:
          CountGroupDigit(mask);
          break;
        default:  // "0": a digit before the point, a decimal place after it
          if (mask->decimals == -1) {
            CountGroupDigit(mask);
          } else {
            mask->decimals++;
          }
          break;
      }
    } else {
      REALstring piece = c;
      bool fetched = true;
      if (ECompare(c, dollar) == 0) {
        piece = CurrencySymbol(instance);
      } else if (ECompare(c, minus) == 0) {
        piece = NegativeSign(instance);
      } else {
        fetched = false;
      }
      REALstring longer = EAdd(literal, piece);
      if (!longer && (literal || piece)) lost = true;
      UnlockString(literal);
      literal = longer;
      if (fetched) UnlockString(piece);
    }
    UnlockString(c);
  }

  if (mask->decimals != -1) {
    mask->fractionFormat = BuildAsciiString("0.", 2);
    if (!mask->fractionFormat) lost = true;
    for (int32_t d = 0; d < mask->decimals && !lost; d++) {
      REALstring longer = EAdd(mask->fractionFormat, zero);
      if (!longer) lost = true;
      UnlockString(mask->fractionFormat);
      mask->fractionFormat = longer;
    }
  }
  mask->suffix = literal;
  if (lost) {
    // Rendered as a mask of no characters (the bare integer digits), and compiled again on
    // the next use rather than kept.
    DisposeMask(mask);
    mask->suffix = nullptr;
    mask->prefix = nullptr;
    mask->fractionFormat = nullptr;
    mask->decimals = -1;
    mask->groupSize = 0;
    mask->lastGroupSize = 0;
    mask->groupIndex = 0;
  }

  UnlockString(hash);
  UnlockString(zero);
  UnlockString(comma);
  UnlockString(point);
  UnlockString(dollar);
  UnlockString(minus);
}
