// The records the plug-in registers with the host, kept for the life of the process (the host
// writes the class data offset into each class record).
#ifndef LOCALE_PLUGIN_REGISTRATION_H
#define LOCALE_PLUGIN_REGISTRATION_H

#include "host_interface.h"

extern REALmethodDefinition GetLabelStringdefn, GetLabelColordefn, GetSystemEncodingdefn;
extern REALclassDefinition LocaleInfoClass;

// Declarations used by both class tables (one string each).
extern const char kDecimalPointDeclaration[];
extern const char kThousandsSeparatorDeclaration[];

#endif
