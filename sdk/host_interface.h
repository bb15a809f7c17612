// The interface between the locale plug-in and the application host that loads it.
// Plain C declarations: the host and every plug-in are compiled against this one header.
//
// The host's entries, as this host implements them: every entry may be called from any thread
// at once; a string, like an instance, is used by one thread at a time unless its users
// synchronise, and may be handed to another thread. The records a plug-in registers
// (methods, classes, their declarations) must stay valid for as long as the plug-in is loaded.
#ifndef HOST_INTERFACE_H
#define HOST_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A host string. The plug-in touches only the second and the fourth field; the first and
// the third belong to the host, which may keep a larger record that starts with this one.
typedef struct REALstringStruct {
  uint32_t hostWord0;     // host-private
  unsigned char *buffer;  // byte 0: low 8 bits of the length; the text from byte 1
  uint32_t hostWord2;     // host-private
  uint32_t length;        // the text's length in bytes
} REALstringStruct;
typedef REALstringStruct *REALstring;  // nil (NULL) is the empty string

// An instance of a registered class; its class data starts at the class record's data offset.
typedef struct REALobjectStruct REALobjectStruct;
typedef REALobjectStruct *REALobject;

typedef void (*REALproc)(void);

// One global or class method: function, setter (always null here), declaration.
typedef struct REALmethodDefinition {
  REALproc function;
  REALproc setterFunction;
  const char *declaration;
} REALmethodDefinition;

// The class record: twenty words. Words the plug-in does not fill stay 0 or null.
typedef struct REALclassDefinition {
  uintptr_t version;                // 1
  const char *name;                 // 2
  const char *superName;            // 3
  uintptr_t dataSize;               // 4: bytes of class data per instance
  uintptr_t forSystemUse;           // 5: data offset, written by the host at registration
  void (*constructor)(REALobject);  // 6
  void (*destructor)(REALobject);   // 7
  void *properties;                 // 8
  uintptr_t propertyCount;          // 9
  REALmethodDefinition *methods;    // 10
  uintptr_t methodCount;            // 11
  void *reserved[9];                // 12 to 20
} REALclassDefinition;

#ifdef __cplusplus
static_assert(sizeof(REALclassDefinition) == 20 * sizeof(void *), "class record is 20 words");
#endif

// The host's resolver: an entry's exact name to its address, or null.
typedef void *(*REALResolver)(const char *entryName);

// The entries' signatures, by the names the resolver knows them under. Ownership: the string a
// REALBuildString, RuntimeAddString, Mid, Right or Format answers carries one reference for the
// caller (nil when the host could not make it), to be given up once with REALUnlockString;
// strings passed in are borrowed. REALBuildString copies count bytes, untagged (set a tag
// with REALSetStringEncoding, which re-tags and converts nothing). RuntimeStringCompare
// answers 0 for equal text. REALLoadGlobalMethod answers the function of a host-language
// declaration, or null.
typedef void (*REALRegisterPluginVersionProc)(int32_t version);               // "RegisterPluginVersion"
typedef double (*REALGetRBVersionProc)(void);                                 // "REALGetRBVersion"
typedef void (*REALRegisterMethodProc)(REALmethodDefinition *);               // "PluginRegisterMethod"
typedef void (*REALRegisterClassProc)(REALclassDefinition *);                 // "PluginRegisterClass"
typedef REALstring (*REALBuildStringProc)(const char *bytes, int32_t count);  // "REALBuildString"
typedef void (*REALLockStringProc)(REALstring);                               // "REALLockString"
typedef void (*REALUnlockStringProc)(REALstring);                             // "REALUnlockString"
typedef void (*REALSetStringEncodingProc)(REALstring, uint32_t encoding);     // "REALSetStringEncoding"
typedef int32_t (*REALCompareStringProc)(REALstring, REALstring);             // "RuntimeStringCompare"
typedef REALstring (*REALAddStringProc)(REALstring, REALstring);              // "RuntimeAddString"
typedef void *(*REALLoadGlobalMethodProc)(const char *className,
                                          const char *declaration);  // "REALLoadGlobalMethod"

// The host-language functions reached through "REALLoadGlobalMethod".
typedef int32_t (*REALInStrProc)(int32_t start, REALstring s, REALstring find);
typedef int32_t (*REALLenProc)(REALstring s);
typedef REALstring (*REALMidProc)(REALstring source, int32_t start, int32_t length);
typedef REALstring (*REALRightProc)(REALstring s, int32_t count);
typedef REALstring (*REALFormatProc)(double value, REALstring format);

// Text encodings, in Core Foundation's numbering.
enum {
  kREALEncodingUTF16 = 0x0100,  // UTF-16 in the host's byte order
  kREALEncodingASCII = 0x0600,
  kREALEncodingUTF8 = 0x08000100,
  kREALEncodingNone = 0xFFFFFFFFu  // no encoding set
};

// The plug-in's one entry point.
typedef void (*REALPluginMainProc)(REALResolver resolver);

#ifdef __cplusplus
}
#endif

#endif
