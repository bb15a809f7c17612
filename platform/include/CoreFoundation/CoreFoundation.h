// Core Foundation as the locale plug-in calls it, answered on Linux by the platform library.
// Objects are reference counted for real: every Create or Copy result is owned and released
// once with CFRelease; Get results are borrowed.
#ifndef MACPLATFORM_COREFOUNDATION_H
#define MACPLATFORM_COREFOUNDATION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Boolean;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;
typedef uint16_t UniChar;
typedef uint32_t CFStringEncoding;
typedef double CFAbsoluteTime;  // seconds since 2001-01-01 00:00:00 GMT

typedef const void *CFTypeRef;
typedef const struct __CFAllocator *CFAllocatorRef;
typedef const struct __CFString *CFStringRef;
typedef const struct __CFArray *CFArrayRef;
typedef const struct __CFDictionary *CFDictionaryRef;
typedef const struct __CFBoolean *CFBooleanRef;
typedef const struct __CFNumber *CFNumberRef;
typedef const struct __CFDate *CFDateRef;
typedef const struct __CFData *CFDataRef;
typedef const struct __CFURL *CFURLRef;
typedef struct __CFBundle *CFBundleRef;
typedef const struct __CFTimeZone *CFTimeZoneRef;
typedef const struct __CFLocale *CFLocaleRef;
typedef CFTypeRef CFPropertyListRef;

typedef struct {
  CFIndex location;
  CFIndex length;
} CFRange;

// Allocators are accepted and ignored: every object lives on the platform's own heap.
extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFAllocatorRef kCFAllocatorSystemDefault;

// Base
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef cf);

CFTypeID CFStringGetTypeID(void);
CFTypeID CFArrayGetTypeID(void);
CFTypeID CFDictionaryGetTypeID(void);
CFTypeID CFBooleanGetTypeID(void);
CFTypeID CFNumberGetTypeID(void);
CFTypeID CFDateGetTypeID(void);
CFTypeID CFDataGetTypeID(void);
CFTypeID CFURLGetTypeID(void);
CFTypeID CFBundleGetTypeID(void);
CFTypeID CFTimeZoneGetTypeID(void);
CFTypeID CFLocaleGetTypeID(void);

// Strings (stored as UTF-16)
enum {
  kCFStringEncodingMacRoman = 0,
  kCFStringEncodingUnicode = 0x0100,  // UTF-16 in the machine's byte order
  kCFStringEncodingUTF16 = 0x0100,
  kCFStringEncodingISOLatin1 = 0x0201,
  kCFStringEncodingWindowsLatin1 = 0x0500,
  kCFStringEncodingASCII = 0x0600,
  kCFStringEncodingUTF8 = 0x08000100,
  kCFStringEncodingInvalidId = 0xFFFFFFFFu
};

// A constant string: interned, never freed, retain and release do nothing to it.
CFStringRef __CFStringMakeConstantString(const char *utf8);
#define CFSTR(text) __CFStringMakeConstantString("" text "")

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char *text, CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const uint8_t *bytes, CFIndex count,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
// A length byte, then that many bytes.
CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, const unsigned char *pascal,
                                           CFStringEncoding encoding);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar *chars, CFIndex count);
CFIndex CFStringGetLength(CFStringRef s);  // UTF-16 units
void CFStringGetCharacters(CFStringRef s, CFRange range, UniChar *buffer);
// Writes the text and a terminator (two bytes for encoding 0x0100) into the buffer; false
// when it does not fit or cannot be expressed in the encoding.
Boolean CFStringGetCString(CFStringRef s, char *buffer, CFIndex bufferSize, CFStringEncoding encoding);
CFStringEncoding CFStringGetSystemEncoding(void);

// Arrays
typedef struct CFArrayCallBacks CFArrayCallBacks;
extern const CFArrayCallBacks kCFTypeArrayCallBacks;  // values retained by the array
CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void **values, CFIndex count,
                         const CFArrayCallBacks *callBacks);
CFIndex CFArrayGetCount(CFArrayRef array);
const void *CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);  // null out of range

// Dictionaries (keys compared with CFEqual)
typedef struct CFDictionaryKeyCallBacks CFDictionaryKeyCallBacks;
typedef struct CFDictionaryValueCallBacks CFDictionaryValueCallBacks;
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void **keys, const void **values,
                                   CFIndex count, const CFDictionaryKeyCallBacks *keyCallBacks,
                                   const CFDictionaryValueCallBacks *valueCallBacks);
CFIndex CFDictionaryGetCount(CFDictionaryRef dict);
const void *CFDictionaryGetValue(CFDictionaryRef dict, const void *key);

// Booleans (two immortal objects)
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
Boolean CFBooleanGetValue(CFBooleanRef b);

// Numbers
typedef enum { kCFNumberSInt64Type = 4, kCFNumberFloat64Type = 6, kCFNumberDoubleType = 13 } CFNumberType;
CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType type, const void *valuePtr);
Boolean CFNumberGetValue(CFNumberRef n, CFNumberType type, void *valuePtr);
Boolean CFNumberIsFloatType(CFNumberRef n);

// Dates
CFDateRef CFDateCreate(CFAllocatorRef alloc, CFAbsoluteTime at);
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date);

// Data
CFDataRef CFDataCreate(CFAllocatorRef alloc, const uint8_t *bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
const uint8_t *CFDataGetBytePtr(CFDataRef data);

// URLs (file URLs only)
typedef enum { kCFURLPOSIXPathStyle = 0 } CFURLPathStyle;
struct FSRef;
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef path, CFURLPathStyle style,
                                       Boolean isDirectory);
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef alloc, const struct FSRef *ref);
CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url, CFStringRef component,
                                               Boolean isDirectory);
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style);
// Reads the file's bytes. Absolute paths are looked up under the platform's system root.
Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef alloc, CFURLRef url, CFDataRef *resourceData,
                                                 CFDictionaryRef *properties, CFArrayRef desiredProperties,
                                                 int32_t *errorCode);

// Bundles (a folder NAME.framework whose executable is the file NAME inside it)
CFBundleRef CFBundleCreate(CFAllocatorRef alloc, CFURLRef bundleURL);
Boolean CFBundleLoadExecutable(CFBundleRef bundle);
void *CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef name);

// Property lists (XML)
enum { kCFPropertyListImmutable = 0 };
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef alloc, CFDataRef xmlData,
                                                  CFOptionFlags mutability, CFStringRef *errorString);

// Time zones
CFTimeZoneRef CFTimeZoneCopySystem(void);
CFStringRef CFTimeZoneGetName(CFTimeZoneRef tz);

// Locale
CFLocaleRef CFLocaleCopyCurrent(void);
CFTypeRef CFLocaleGetValue(CFLocaleRef locale, CFStringRef key);
extern const CFStringRef kCFLocaleUsesMetricSystem;  // "locale:uses metric"

#ifdef __cplusplus
}
#endif

#endif
