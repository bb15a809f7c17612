// Arrays, dictionaries, and the equality that dictionary keys are compared with.
#include <cstring>
#include <vector>

#include "mp/cf_types.h"

// The callback structs carry a single flag, nonzero for a container that retains what it holds. A
// null callback pointer counts as zero, and such a container stores the bare pointers.
struct CFArrayCallBacks {
  int retainsValues;
};
struct CFDictionaryKeyCallBacks {
  int retainsKeys;
};
struct CFDictionaryValueCallBacks {
  int retainsValues;
};

namespace mp {
namespace {

// A count whose table of references has a size: beyond it the byte count overflows.
bool CountFits(CFIndex count) {
  // The sign is tested first, since a negative count cast to size_t would become a huge number.
  return count >= 0 && static_cast<size_t>(count) <= std::vector<const void *>().max_size();
}

}  // namespace

// Gives back the one reference per element taken when the array was filled. AsObject filters out
// entries that have no reference to give back.
Array::~Array() {
  if (retains) {
    for (const void *v : values)
      if (Object *o = AsObject(v)) Release(o);
  }
}

Dictionary::~Dictionary() {
  // Keys and values are parallel vectors: values[i] belongs to keys[i], and both have the same
  // length. Each side is released by its own flag.
  for (size_t i = 0; i < keys.size(); ++i) {
    if (retainsKeys)
      if (Object *o = AsObject(keys[i])) Release(o);
    if (retainsValues)
      if (Object *o = AsObject(values[i])) Release(o);
  }
}

}  // namespace mp

using namespace mp;

extern "C" {

const CFArrayCallBacks kCFTypeArrayCallBacks = {1};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {1};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {1};

CFArrayRef CFArrayCreate(CFAllocatorRef, const void **values, CFIndex count,
                         const CFArrayCallBacks *callBacks) {
  // Null values are accepted for a count of zero. CreationAllowed comes last because asking it
  // uses up one step of an armed failure countdown, which malformed arguments should not do.
  if (!CountFits(count) || (count > 0 && !values) || !CreationAllowed()) return nullptr;
  auto *a = new Array();
  a->retains = callBacks && callBacks->retainsValues;
  a->values.assign(values, values + count);
  if (a->retains) {
    for (const void *v : a->values)
      if (Object *o = AsObject(v)) Retain(o);
  }
  return reinterpret_cast<CFArrayRef>(static_cast<Object *>(a));
}

// Null or a reference of another type counts as empty.
CFIndex CFArrayGetCount(CFArrayRef array) {
  auto *a = As<Array>(array, kTypeArray);
  return a ? static_cast<CFIndex>(a->values.size()) : 0;
}

// The element is returned without a new reference, so the caller must retain it to keep it beyond
// the array's life.
const void *CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
  auto *a = As<Array>(array, kTypeArray);
  // A negative index is a huge unsigned one: one compare refuses both.
  if (!a || static_cast<size_t>(index) >= a->values.size()) return nullptr;
  return a->values[static_cast<size_t>(index)];
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void **keys, const void **values, CFIndex count,
                                   const CFDictionaryKeyCallBacks *keyCallBacks,
                                   const CFDictionaryValueCallBacks *valueCallBacks) {
  if (!CountFits(count) || (count > 0 && (!keys || !values)) || !CreationAllowed()) return nullptr;
  auto *d = new Dictionary();
  d->retainsKeys = keyCallBacks && keyCallBacks->retainsKeys;
  d->retainsValues = valueCallBacks && valueCallBacks->retainsValues;
  for (CFIndex i = 0; i < count; ++i) {
    // The new value is retained before an earlier one is released. If both are the same object,
    // releasing first could destroy it while it is still needed.
    if (d->retainsValues)
      if (Object *o = AsObject(values[i])) Retain(o);
    size_t at = 0;
    // A linear search over the keys so far, so building takes time that grows with the square of
    // the count. Insertion order is kept.
    for (; at < d->keys.size(); ++at)
      if (CFEqual(d->keys[at], keys[i])) break;
    if (at < d->keys.size()) {  // a later equal key replaces the earlier value
      if (d->retainsValues)
        if (Object *o = AsObject(d->values[at])) Release(o);
      // The first key object stays and only the value changes. Keys a, b, a with values 1, 2, 3
      // end as a=3, b=2, and the second a is never retained.
      d->values[at] = values[i];
      continue;
    }
    if (d->retainsKeys)
      if (Object *o = AsObject(keys[i])) Retain(o);
    d->keys.push_back(keys[i]);
    d->values.push_back(values[i]);
  }
  return reinterpret_cast<CFDictionaryRef>(static_cast<Object *>(d));
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
  auto *d = As<Dictionary>(dict, kTypeDictionary);
  return d ? static_cast<CFIndex>(d->keys.size()) : 0;
}

// A null result may mean a missing key, a null key, a wrong dictionary reference or a stored null.
// Like the array getter, it adds no reference.
const void *CFDictionaryGetValue(CFDictionaryRef dict, const void *key) {
  auto *d = As<Dictionary>(dict, kTypeDictionary);
  if (!d || !key) return nullptr;
  for (size_t i = 0; i < d->keys.size(); ++i)
    if (CFEqual(d->keys[i], key)) return d->values[i];
  return nullptr;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
  // The same pointer is equal without looking inside, except that null equals nothing, not even
  // null.
  if (a == b) return a != nullptr;
  Object *x = AsObject(a), *y = AsObject(b);
  if (!x || !y || x->type != y->type) return false;
  switch (x->type) {
    case kTypeString:
      return static_cast<String *>(x)->text == static_cast<String *>(y)->text;
    case kTypeData:
      return static_cast<Data *>(x)->bytes == static_cast<Data *>(y)->bytes;
    case kTypeDate:
      return static_cast<Date *>(x)->time == static_cast<Date *>(y)->time;
    case kTypeURL: {
      auto *u = static_cast<URL *>(x), *v = static_cast<URL *>(y);
      return u->path == v->path && u->isDirectory == v->isDirectory;
    }
    case kTypeNumber: {
      auto *m = static_cast<Number *>(x), *n = static_cast<Number *>(y);
      // Two integers are compared exactly, as large ones can lose digits in a double. Once either
      // side is a float both become doubles, so integer 2 equals real 2.0.
      if (!m->isFloat && !n->isFloat) return m->integer == n->integer;
      double p = m->isFloat ? m->real : static_cast<double>(m->integer);
      double q = n->isFloat ? n->real : static_cast<double>(n->integer);
      return p == q;
    }
    case kTypeArray: {
      auto *p = static_cast<Array *>(x), *q = static_cast<Array *>(y);
      if (p->values.size() != q->values.size()) return false;
      for (size_t i = 0; i < p->values.size(); ++i)
        if (!CFEqual(p->values[i], q->values[i])) return false;
      return true;
    }
    case kTypeDictionary: {
      auto *p = static_cast<Dictionary *>(x), *q = static_cast<Dictionary *>(y);
      // With equal sizes and distinct keys, finding each key of one side in the other is enough.
      // Order plays no part.
      if (p->keys.size() != q->keys.size()) return false;
      for (size_t i = 0; i < p->keys.size(); ++i) {
        // A key missing from the other side yields null, which CFEqual refuses, so no separate
        // test is needed.
        if (!CFEqual(p->values[i], CFDictionaryGetValue(reinterpret_cast<CFDictionaryRef>(b), p->keys[i])))
          return false;
      }
      return true;
    }
    default:
      return false;
  }
}

CFHashCode CFHash(CFTypeRef cf) {
  Object *o = AsObject(cf);
  if (!o) return 0;
  if (o->type == kTypeString) {
    CFHashCode h = 1469598103934665603ull;  // FNV-1a over the units
    for (char16_t u : static_cast<String *>(o)->text) h = (h ^ u) * 1099511628211ull;
    return h;
  }
  // Containers hash by their count alone, which keeps equal ones on equal hashes at the price of
  // collisions: all arrays of three elements share the hash 3.
  if (o->type == kTypeArray) return static_cast<Array *>(o)->values.size();
  if (o->type == kTypeDictionary) return static_cast<Dictionary *>(o)->keys.size();
  return reinterpret_cast<CFHashCode>(cf);
}

}  // extern "C"
