// The Carbon calls the locale plug-in makes, answered on Linux by the platform library.
#ifndef MACPLATFORM_CARBON_H
#define MACPLATFORM_CARBON_H

#include <CoreFoundation/CoreFoundation.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int8_t SInt8;
typedef uint8_t UInt8;
typedef int16_t SInt16;
typedef uint16_t UInt16;
typedef int32_t SInt32;
typedef uint32_t UInt32;
typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef uint32_t OSType;
typedef OSType ResType;
typedef int32_t Fract;  // fixed point, 30 fraction bits
typedef char *Ptr;
typedef Ptr *Handle;
typedef unsigned char Str255[256];  // length byte, then up to 255 bytes
typedef unsigned char *StringPtr;

enum { noErr = 0, paramErr = -50, resNotFound = -192, gestaltUndefSelectorErr = -5551, fnfErr = -43 };

// Gestalt
enum { gestaltSystemVersion = 0x73797376 };  // 'sysv'
OSErr Gestalt(OSType selector, SInt32 *response);

// Folder Manager
typedef struct FSRef {
  UInt8 hidden[80];
} FSRef;
enum { kOnAppropriateDisk = -32767, kFrameworksFolderType = 0x6672616D };  // 'fram'
OSErr FSFindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, FSRef *foundRef);

// Memory and Resource Managers
void HLock(Handle h);
void HUnlock(Handle h);
Handle GetResource(ResType type, SInt16 resID);  // null when there is none
void ReleaseResource(Handle h);
enum { kComputerNameResType = 0x53545220, kComputerNameResID = -16413 };  // 'STR ' -16413

// International resource 0; the date separator is the byte at offset 9.
typedef struct Intl0Rec {
  char decimalPt;     // 0
  char thousSep;      // 1
  char listSep;       // 2
  char currSym1;      // 3
  char currSym2;      // 4
  char currSym3;      // 5
  UInt8 currFmt;      // 6
  UInt8 dateOrder;    // 7
  UInt8 shrtDateFmt;  // 8
  char dateSep;       // 9
  UInt8 timeCycle;    // 10
  UInt8 timeFmt;      // 11
  char mornStr[4];    // 12
  char eveStr[4];     // 16
  char timeSep;       // 20
  char time1Suff, time2Suff, time3Suff, time4Suff, time5Suff, time6Suff, time7Suff, time8Suff;
  UInt8 metricSys;   // 29
  SInt16 intl0Vers;  // 30
} Intl0Rec;
Handle GetIntlResource(SInt16 theID);  // null, or a handle whose *h may be null (empty)

// Labels 0 to 7; any other number is paramErr and fills nothing.
typedef struct RGBColor {
  UInt16 red;
  UInt16 green;
  UInt16 blue;
} RGBColor;
OSErr GetLabel(SInt16 labelNumber, RGBColor *labelColor, Str255 labelString);

// Machine location: twelve bytes. The word gmtDelta holds, as a native integer, the offset from
// GMT in seconds in its low 24 bits and the daylight-saving byte in its top 8 bits.
typedef struct MachineLocation {
  Fract latitude;  // 1.0 (0x40000000) is 90 degrees
  Fract longitude;
  SInt32 gmtDelta;
} MachineLocation;
void ReadLocation(MachineLocation *loc);
double Frac2X(Fract x);
SInt32 BitAnd(SInt32 a, SInt32 b);

// International
Boolean IsMetric(void);

// Identity
CFStringRef CSCopyMachineName(void);
CFStringRef CSCopyUserName(Boolean useShortName);

#ifdef __cplusplus
}
#endif

#endif
